DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends kwin-common >/dev/null 2>&1; echo "installed $?"
d=$(mktemp -d); mkdir -p $d/run $d/home $d/bin; chmod 700 $d/run
cp /usr/bin/kwin_wayland $d/bin/
bus=$(dbus-daemon --session --fork --print-address)
export HOME=$d/home XDG_RUNTIME_DIR=$d/run DBUS_SESSION_BUS_ADDRESS=$bus
$d/bin/kwin_wayland --virtual --socket wayland-t --width 800 --height 600 > $d/kwin.log 2>&1 &
sleep 6
dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/EIS/RemoteDesktop org.freedesktop.DBus.Introspectable.Introspect | grep -E "method|arg|interface name" | head -20
dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/EIS/RemoteDesktop org.kde.KWin.EIS.RemoteDesktop.connectToEIS int32:1 2>&1 | head -8
kill %1
