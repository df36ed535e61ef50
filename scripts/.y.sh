d=$(mktemp -d); mkdir -p $d/run $d/home $d/labwc; chmod 700 $d/run
echo '<?xml version="1.0"?>
<labwc_config/>' > $d/labwc/rc.xml
useradd --system --no-create-home --shell /usr/sbin/nologin tavelo-wayland 2>/dev/null
chown -R tavelo-wayland $d; chmod 755 $d
setpriv --reuid=$(id -u tavelo-wayland) --regid=$(id -g tavelo-wayland) --clear-groups env -i PATH=/usr/bin:/bin HOME=$d/home XDG_RUNTIME_DIR=$d/run WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman LANG=C.UTF-8 labwc --config-dir $d/labwc > $d/log 2>&1 &
sleep 4
ls -la $d/run; head -30 $d/log
WAYLAND_DISPLAY=$(ls $d/run | grep -v lock | grep wayland | head -1) XDG_RUNTIME_DIR=$d/run wayland-info | grep -i "data_control\|virtual_keyboard\|foreign"
kill %1
