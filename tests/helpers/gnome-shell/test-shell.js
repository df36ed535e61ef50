// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests ask of a headless GNOME Shell, on its session bus: keys typed as a keyboard
// types them (a virtual keyboard of the shell's own, which also gives the headless seat the
// keyboard it otherwise lacks), whether the shell shows its screen-sharing or screen-recording
// indicator, a menu of the top bar read and chosen from as a user sees and clicks it, and an
// extension turned off at the moment a paste's Control goes down; the notifications the shell
// shows, read and answered as a user clicks them; and the shell's JavaScript garbage collected
// on request.
// Installed only into the tests' sessions.
/* exported TestShellService */
const TEST_INTERFACE_XML = `
<node>
  <interface name="org.tavelo.TestShell">
    <method name="Key">
      <arg type="u" name="evdevCode" direction="in"/>
      <arg type="b" name="pressed" direction="in"/>
    </method>
    <method name="TopBarMenu">
      <arg type="s" name="role" direction="in"/>
      <arg type="as" name="entries" direction="out"/>
    </method>
    <method name="ActivateTopBarMenuEntry">
      <arg type="s" name="role" direction="in"/>
      <arg type="u" name="index" direction="in"/>
    </method>
    <method name="FocusedWindow">
      <arg type="s" name="appId" direction="out"/>
      <arg type="s" name="title" direction="out"/>
    </method>
    <method name="Indicators">
      <arg type="b" name="screenSharing" direction="out"/>
      <arg type="b" name="screenRecording" direction="out"/>
    </method>
    <method name="TurnOffWhenControlGoesDown">
      <arg type="s" name="uuid" direction="in"/>
    </method>
    <method name="CollectGarbage"/>
    <method name="Notifications">
      <arg type="as" name="notifications" direction="out"/>
    </method>
    <method name="ChooseInNotification">
      <arg type="s" name="title" direction="in"/>
      <arg type="s" name="action" direction="in"/>
      <arg type="b" name="chosen" direction="out"/>
    </method>
  </interface>
</node>`;

class TestShellService {
    constructor(_unused) {
        const backend = global.stage.context?.get_backend() ?? Clutter.get_default_backend();
        const seat = backend.get_default_seat();
        this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        this._controlWatch = 0;
        this._dbus = Gio.DBusExportedObject.wrapJSObject(TEST_INTERFACE_XML, this);
        this._dbus.export(Gio.DBus.session, '/org/tavelo/TestShell');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.tavelo.TestShell',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    destroy() {
        if (this._controlWatch)
            GLib.source_remove(this._controlWatch);
        Gio.bus_unown_name(this._name);
        this._dbus.unexport();
        this._keyboard.run_dispose();
    }

    Key(evdevCode, pressed) {
        this._keyboard.notify_key(GLib.get_monotonic_time(), evdevCode,
            pressed ? Clutter.KeyState.PRESSED : Clutter.KeyState.RELEASED);
    }

    // Each entry as "label", with " [x]" or " [ ]" for a switch, "---" for a separator, and
    // " (disabled)" where it cannot be chosen; none while the top bar has no such menu.
    TopBarMenu(role) {
        const button = Main.panel.statusArea[role];
        if (!button)
            return [];
        return button.menu._getMenuItems().map(item => {
            if (item instanceof PopupMenu.PopupSeparatorMenuItem)
                return '---';
            let text = item.label.text;
            if (item instanceof PopupMenu.PopupSwitchMenuItem)
                text += item.state ? ' [x]' : ' [ ]';
            return item.sensitive ? text : `${text} (disabled)`;
        });
    }

    // What a click on the entry tells whoever listens to it.
    ActivateTopBarMenuEntry(role, index) {
        Main.panel.statusArea[role].menu._getMenuItems()[index].emit('activate', null);
    }

    FocusedWindow() {
        const window = global.display.focus_window;
        return [window?.get_gtk_application_id() ?? window?.get_wm_class() ?? '',
            window?.get_title() ?? ''];
    }

    Indicators() {
        const shown = name => Main.panel.statusArea[name]?.visible ?? false;
        return [shown('screenSharing'), shown('screenRecording')];
    }

    // Turns the extension off as soon as a Control key is held (looked at every millisecond),
    // once: between a paste's first key and its next, 20 ms later.
    TurnOffWhenControlGoesDown(uuid) {
        this._controlWatch = GLib.timeout_add(GLib.PRIORITY_HIGH, 1, () => {
            const [, , modifiers] = global.get_pointer();
            if ((modifiers & Clutter.ModifierType.CONTROL_MASK) === 0)
                return GLib.SOURCE_CONTINUE;
            this._controlWatch = 0;
            Main.extensionManager.disableExtension(uuid);
            return GLib.SOURCE_REMOVE;
        });
    }

    // A full collection of the shell's JavaScript, to tell its garbage from what it holds.
    CollectGarbage() {
        imports.system.gc();
    }

    // Each notification in the message tray as "title|body|action|action…".
    Notifications() {
        return this._notifications().map(notification =>
            [notification.title, notification.bannerBodyText ?? notification.body,
                ...this._actionsOf(notification).map(action => action.label)].join('|'));
    }

    // Clicks the action so labelled of the notification so titled, as on its banner.
    ChooseInNotification(title, label) {
        const notification = this._notifications().find(each => each.title === title);
        const action = notification &&
            this._actionsOf(notification).find(each => each.label === label);
        if (!action)
            return false;
        if (action.activate)
            action.activate();
        else
            action.callback();
        notification.destroy();
        return true;
    }

    _notifications() {
        return Main.messageTray.getSources().flatMap(source => source.notifications);
    }

    // GNOME 46 on keeps its actions as objects of their own; 43 as plain ones.
    _actionsOf(notification) {
        return notification.actions ?? notification._actions ?? [];
    }
}
