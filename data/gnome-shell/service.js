// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's half of Tavelo on GNOME: only the shell may watch the clipboard and send keys, so
// the running Tavelo asks it to, over the session bus. The history, its search and its store stay
// in the program; this file only serves the one Tavelo that registered, after checking that the
// caller runs the installed program. Clipboard text goes to it alone, into a socket it hands over.
//
// The build wraps this file in the two forms the shell loads (legacy imports up to GNOME 44, ES
// modules from 45 on); both provide Clutter, Gio, GLib, Meta, Shell, St, Main, PanelMenu and
// PopupMenu.
/* exported TaveloShellService */

const BUS_NAME = 'org.tavelo.Tavelo.Shell';
const OBJECT_PATH = '/org/tavelo/Tavelo/Shell';
// org.tavelo.Tavelo.Shell.xml, put here by the build.
const INTERFACE_XML = '@SHELL_INTERFACE_XML@';
const ERROR_REFUSED = 'org.tavelo.Tavelo.Shell.Error.Refused';
const ERROR_GONE = 'org.tavelo.Tavelo.Shell.Error.Gone';
const READ_TIME_LIMIT_S = 5;
const MENU_ROLE = 'tavelo';
// Between the key events of a paste: kKeyPause in Tavelo's PasteTimings.h, which says why.
const KEY_PAUSE_MS = 20;

class TaveloShellService {
    // `program`: the absolute path of the installed `tavelo` command.
    constructor(program) {
        this._program = program;
        this._client = null;         // the registered Tavelo's unique bus name
        this._clientWatch = 0;
        this._hotKeyAction = Meta.KeyBindingAction.NONE;
        this._change = 0;            // moves on every new clipboard owner
        this._ownSource = null;      // what we last put on the clipboard
        this._ownText = null;
        this._keyboard = null;
        this._menuButton = null;
        this._timeouts = new Set();  // GLib sources of ours still to fire
        this._reads = new Set();     // the cancellables of the clipboard reads under way

        this._selection = global.display.get_selection();
        this._ownerChanged = this._selection.connect('owner-changed',
            (_selection, type, source) => this._clipboardOwnerChanged(type, source));
        this._acceleratorActivated = global.display.connect('accelerator-activated',
            (_display, action) => this._acceleratorPressed(action));

        Gio._promisify(Meta.Selection.prototype, 'transfer_async', 'transfer_finish');
        Gio._promisify(Gio.IOStream.prototype, 'close_async', 'close_finish');
        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    destroy() {
        Gio.bus_unown_name(this._name);
        this._dbus.unexport();
        this._selection.disconnect(this._ownerChanged);
        global.display.disconnect(this._acceleratorActivated);
        this._forgetClient();
    }

    async RegisterAsync(_parameters, invocation) {
        const sender = invocation.get_sender();
        let program;
        try {
            program = await this._programOf(sender);
        } catch (e) {
            this._refuse(invocation, `its program cannot be told (${e.message})`);
            return;
        }
        if (program !== this._program) {
            this._refuse(invocation, `it runs ${program}, not ${this._program}`);
            return;
        }
        // Checked once the bus has told the program: another may have registered meanwhile.
        if (this._client !== null && this._client !== sender) {
            this._refuse(invocation, 'another Tavelo is registered');
            return;
        }
        this._forgetClient();
        this._client = sender;
        this._clientWatch = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => this._forgetClient());
        invocation.return_value(null);
    }

    GrabHotKeyAsync([accelerator], invocation) {
        if (!this._fromClient(invocation))
            return;
        invocation.return_value(new GLib.Variant('(b)', [this._grabHotKey(accelerator)]));
    }

    // The text goes straight into the caller's socket, never into JavaScript: bytes held by a
    // JavaScript object, as a reply's would be, stay in the shell's memory until the next garbage
    // collection, which the size of native buffers does not bring about. The shell copies it
    // through a small buffer of its own; a caller that has read as much as it takes closes its
    // end, and the copy stops there.
    async ReadTextAsync([change, mimeType, outputIndex], invocation) {
        const output = this._takeSocket(invocation, outputIndex);
        if (!this._fromClient(invocation) || !this._canRead(change, output, invocation)) {
            if (output !== null)
                output.close(null);
            return;
        }
        // An owner that never answers is given up, so that no read stays open in the shell.
        const cancellable = new Gio.Cancellable();
        const timeout = this._after(READ_TIME_LIMIT_S * 1000, () => {
            cancellable.cancel();
            return GLib.SOURCE_REMOVE;
        });
        this._reads.add(cancellable);
        try {
            // No size given: a size makes the shell allocate a buffer that large for every read.
            await this._selection.transfer_async(Meta.SelectionType.SELECTION_CLIPBOARD,
                mimeType, -1, output.get_output_stream(), cancellable);
            await output.close_async(GLib.PRIORITY_DEFAULT, null);
            invocation.return_value(null);
        } catch (e) {
            output.close(null);
            invocation.return_dbus_error(ERROR_GONE, e.message);
        } finally {
            this._reads.delete(cancellable);
            this._cancelTimeout(timeout);
        }
    }

    SetTextAsync([text], invocation) {
        if (!this._fromClient(invocation))
            return;
        this._ownText = new GLib.Bytes(new TextEncoder().encode(text));
        this._ownSource = Meta.SelectionSourceMemory.new('text/plain;charset=utf-8',
            this._ownText);
        this._selection.set_owner(Meta.SelectionType.SELECTION_CLIPBOARD, this._ownSource);
        invocation.return_value(null);
    }

    ClearAsync(_parameters, invocation) {
        if (!this._fromClient(invocation))
            return;
        this._ownText = null;
        this._ownSource = Meta.SelectionSourceMemory.new('text/plain;charset=utf-8',
            new GLib.Bytes(new Uint8Array(0)));
        this._selection.set_owner(Meta.SelectionType.SELECTION_CLIPBOARD, this._ownSource);
        invocation.return_value(null);
    }

    // What we last put on the clipboard, as the primary selection too, for the programs that
    // paste only that.
    OfferAsPrimaryAsync(_parameters, invocation) {
        if (!this._fromClient(invocation))
            return;
        if (this._ownText !== null) {
            this._selection.set_owner(Meta.SelectionType.SELECTION_PRIMARY,
                Meta.SelectionSourceMemory.new('text/plain;charset=utf-8', this._ownText));
        }
        invocation.return_value(null);
    }

    FocusedWindowAsync(_parameters, invocation) {
        if (!this._fromClient(invocation))
            return;
        const window = global.display.focus_window;
        const instance = window?.get_wm_class_instance() ?? window?.get_gtk_application_id();
        const windowClass = window?.get_wm_class() ?? window?.get_sandboxed_app_id();
        invocation.return_value(new GLib.Variant('(ss)', [instance ?? '', windowClass ?? '']));
    }

    // The keys go down in order and up in the reverse order, through the shell's own virtual
    // keyboard: to the window that has the focus, past the input method as typed keys go.
    PressKeysAsync([keysyms], invocation) {
        if (!this._fromClient(invocation))
            return;
        if (this._keyboard === null) {
            // Newer GNOME names the backend through the stage's context; Clutter's own call is gone
            // by 51.
            const backend = global.stage.context?.get_backend() ?? Clutter.get_default_backend();
            const seat = backend.get_default_seat();
            this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        }
        // One event at a time, with a pause between them: the input method (IBus, on every
        // GNOME desktop) looks at each key on its own time, and a release that overtook the
        // letter's press left it without its Control (a bare "v" in Mousepad).
        const events = [
            ...keysyms.map(keysym => [keysym, Clutter.KeyState.PRESSED]),
            ...[...keysyms].reverse().map(keysym => [keysym, Clutter.KeyState.RELEASED]),
        ];
        const keyboard = this._keyboard;
        const next = () => {
            const [keysym, state] = events.shift();
            keyboard.notify_keyval(GLib.get_monotonic_time(), keysym, state);
            return events.length > 0 ? GLib.SOURCE_CONTINUE : GLib.SOURCE_REMOVE;
        };
        if (next() === GLib.SOURCE_CONTINUE)
            this._after(KEY_PAUSE_MS, next);
        invocation.return_value(null);
    }

    // Tavelo's menu in the top bar: entries of (label, enabled, checkable, checked), a separator
    // where the label is empty; a choice is told to Tavelo by its index.
    SetMenuAsync([entries], invocation) {
        if (!this._fromClient(invocation))
            return;
        if (this._menuButton === null) {
            this._menuButton = new PanelMenu.Button(0.0, 'Tavelo');
            this._menuButton.add_child(new St.Icon({
                gicon: Gio.ThemedIcon.new_from_names(['org.tavelo.Tavelo', 'edit-paste-symbolic']),
                style_class: 'system-status-icon',
            }));
            Main.panel.addToStatusArea(MENU_ROLE, this._menuButton);
        }
        const menu = this._menuButton.menu;
        menu.removeAll();
        entries.forEach(([label, enabled, checkable, checked], index) => {
            let item;
            if (label === '')
                item = new PopupMenu.PopupSeparatorMenuItem();
            else if (checkable)
                item = new PopupMenu.PopupSwitchMenuItem(label, checked);
            else
                item = new PopupMenu.PopupMenuItem(label);
            item.setSensitive(enabled);
            item.connect('activate', () => this._emit('MenuActivated',
                new GLib.Variant('(u)', [index])));
            menu.addMenuItem(item);
        });
        invocation.return_value(null);
    }

    _emit(signal, parameters) {
        if (this._client !== null) {
            Gio.DBus.session.emit_signal(this._client, OBJECT_PATH, 'org.tavelo.Tavelo.Shell',
                signal, parameters);
        }
    }

    _clipboardOwnerChanged(type, source) {
        if (type !== Meta.SelectionType.SELECTION_CLIPBOARD)
            return;
        this._change += 1;
        if (this._client === null || (source !== null && source === this._ownSource))
            return;
        // The shell's own copy of content whose owner went away (it keeps the clipboard's text
        // so): the content was told when it was first copied, and is no new copy.
        if (source instanceof Meta.SelectionSourceMemory)
            return;
        const types = source === null ? [] : this._selection.get_mimetypes(type);
        this._emit('ClipboardChanged', new GLib.Variant('(tas)', [this._change, types]));
    }

    _acceleratorPressed(action) {
        if (action === this._hotKeyAction)
            this._emit('HotKeyPressed', null);
    }

    _grabHotKey(accelerator) {
        if (this._hotKeyAction !== Meta.KeyBindingAction.NONE)
            global.display.ungrab_accelerator(this._hotKeyAction);
        this._hotKeyAction = Meta.KeyBindingAction.NONE;
        const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
        if (action === Meta.KeyBindingAction.NONE)
            return false;
        // On the desktop and in the overview; not over the shell's own modal dialogs (a
        // password prompt) nor the lock screen.
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
            Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW);
        this._hotKeyAction = action;
        return true;
    }

    // Calls `callback` after `ms` and again as long as it returns GLib.SOURCE_CONTINUE, until
    // the client is forgotten; returns the source's id.
    _after(ms, callback) {
        const id = GLib.timeout_add(GLib.PRIORITY_DEFAULT, ms, () => {
            const again = callback();
            if (again !== GLib.SOURCE_CONTINUE)
                this._timeouts.delete(id);
            return again;
        });
        this._timeouts.add(id);
        return id;
    }

    _cancelTimeout(id) {
        if (this._timeouts.delete(id))
            GLib.source_remove(id);
    }

    _forgetClient() {
        // Nothing left to fire on the keyboard about to go, nor to answer a Tavelo that went.
        for (const id of this._timeouts)
            GLib.source_remove(id);
        this._timeouts.clear();
        for (const read of this._reads)
            read.cancel();
        this._reads.clear();
        if (this._clientWatch !== 0)
            Gio.bus_unwatch_name(this._clientWatch);
        if (this._hotKeyAction !== Meta.KeyBindingAction.NONE)
            global.display.ungrab_accelerator(this._hotKeyAction);
        if (this._keyboard !== null)
            this._keyboard.run_dispose();
        this._keyboard = null;
        if (this._menuButton !== null)
            this._menuButton.destroy();
        this._menuButton = null;
        this._client = null;
        this._clientWatch = 0;
        this._hotKeyAction = Meta.KeyBindingAction.NONE;
    }

    // Whether change `change` can be read into `output`; the caller is told why not.
    _canRead(change, output, invocation) {
        if (change !== this._change)
            invocation.return_dbus_error(ERROR_GONE, 'the clipboard has changed since');
        else if (output === null)
            invocation.return_dbus_error(ERROR_GONE, 'no socket to write into');
        else
            return true;
        return false;
    }

    // The socket handed over with a call, taken out of its message: the message lives until the
    // next garbage collection, and left in it the shell would hold an end of every socket it was
    // handed until then. Any other descriptor sent along is closed.
    _takeSocket(invocation, index) {
        const fds = invocation.get_message().get_unix_fd_list()?.steal_fds() ?? [];
        fds.filter((_fd, each) => each !== index).forEach(fd => GLib.close(fd));
        if (fds[index] === undefined)
            return null;
        try {
            return Gio.Socket.new_from_fd(fds[index]).connection_factory_create_connection();
        } catch (e) {
            return null;  // not a socket, which the failed Gio.Socket closes as it goes
        }
    }

    _fromClient(invocation) {
        if (this._client !== null && invocation.get_sender() === this._client)
            return true;
        this._refuse(invocation, 'it is not the registered Tavelo');
        return false;
    }

    _refuse(invocation, why) {
        console.warn(`Tavelo: refused ${invocation.get_method_name()} from ` +
            `${invocation.get_sender()}: ${why}`);
        invocation.return_dbus_error(ERROR_REFUSED, why);
    }

    // The executable of the process behind a bus name, as the bus tells it.
    _programOf(sender) {
        return new Promise((resolve, reject) => {
            Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
                'org.freedesktop.DBus', 'GetConnectionUnixProcessID',
                new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
                Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                    try {
                        const [pid] = connection.call_finish(result).deepUnpack();
                        resolve(GLib.file_read_link(`/proc/${pid}/exe`));
                    } catch (e) {
                        reject(e);
                    }
                });
        });
    }
}
