// SPDX-License-Identifier: GPL-3.0-or-later
// Types on a Wayland compositor as a keyboard would, for the tests: through KWin's fake input
// where it is offered, else through a virtual keyboard (wlroots), else through KWin's input
// emulation (KWin 6) or mutter's remote desktop interface on the session bus (GNOME).
//   wayland_keys KEY...   each KEY a combination of X keysym names joined by '+' (ctrl+v,
//                         super+ctrl+v, Return, a, eacute); "text:WORD" types WORD letter by
//                         letter; "hold:SECONDS" keeps the keyboard on the seat that long
// Keys are given as on a US keyboard. Prints the monotonic clock (milliseconds) at which each
// combination's key went down. Exits 3 when the compositor offers neither route.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#ifdef TAVELO_HAVE_LIBEI
#include <gio/gunixfdlist.h>

#include <memory>

#include "platform/kde/EisKeyboard.h"
#endif

namespace {

// These three are filled in by global() during the first roundtrip in main and stay null where the
// compositor does not announce the interface. main picks its route for the keys by testing them,
// so they mean nothing before that roundtrip has returned.
wl_seat* seat = nullptr;
org_kde_kwin_fake_input* fakeInput = nullptr;
zwp_virtual_keyboard_manager_v1* keyboards = nullptr;

// Runs once for each interface the compositor announces and binds the ones usable here by name.
// Only the first seat is kept, so with several seats the virtual keyboard types on the one
// announced first.
void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr) {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 &&
               version >= 4) {
        // Binding at 4 is allowed only because the condition has checked that at least 4 is
        // announced: asking for more than that is a protocol error. The request that sends a key
        // by its code came with version 4, so an older fake input is passed over and another route
        // gets its chance.
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}
// Empty but required: libwayland aborts when an event arrives for which the listener has a null
// function.
void globalRemoved(void*, wl_registry*, uint32_t) {}

struct Key {
    xkb_keycode_t code;  // X key code: evdev code + 8
    // True when the symbol is on the second level, so press() has to hold shift to get it.
    bool shifted;
};

// Where the keymap has `symbol`, on the first or the shifted level.
std::optional<Key> find(xkb_keymap* keymap, xkb_keysym_t symbol) {
    // Codes are tried in rising order and the first match wins, so a symbol found on several keys
    // gives the lowest code. With the US keymap, v gives code 55 unshifted and V the same code
    // shifted.
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
         code <= xkb_keymap_max_keycode(keymap); ++code) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t* symbols = nullptr;
            // Looks at layout 0 only. A key with no symbol on this level gives a count of 0 and
            // the inner loop is skipped. The array belongs to the keymap and must not be freed.
            const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &symbols);
            for (int i = 0; i < count; ++i) {
                if (symbols[i] == symbol) {
                    return Key{code, level == 1};
                }
            }
        }
    }
    return std::nullopt;
}

#ifdef TAVELO_HAVE_LIBEI
// A keyboard on the input emulation KWin 6 hands out over the session bus.
std::unique_ptr<tavelo::platform::EisKeyboard> kwinKeyboard(GDBusConnection* bus) {
    GUnixFDList* descriptors = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/EIS/RemoteDesktop", "org.kde.KWin.EIS.RemoteDesktop",
        "connectToEIS", g_variant_new("(i)", 1), G_VARIANT_TYPE("(hi)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, &descriptors, nullptr, nullptr);
    if (reply == nullptr) {
        // No such service, a refusal or five seconds without an answer all end here; main then
        // goes on to the next route.
        return nullptr;
    }
    // An index into the descriptor list that came with the reply, not a descriptor itself.
    gint32 handle = -1;
    gint32 cookie = 0;
    g_variant_get(reply, "(hi)", &handle, &cookie);
    g_variant_unref(reply);
    // Returns a duplicate, so the socket stays open when the list is released on the next line.
    const int socket = g_unix_fd_list_get(descriptors, handle, nullptr);
    g_object_unref(descriptors);
    if (socket < 0) {
        return nullptr;
    }
    return tavelo::platform::EisKeyboard::connect(socket, "wayland_keys", std::chrono::seconds(5));
}
#endif

}  // namespace

int main(int argc, char** argv) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener{global, globalRemoved};
    wl_registry_add_listener(registry, &listener, nullptr);
    // Returns once the compositor has handled the registry request, by which time global() has
    // been called for everything it announced at that point.
    wl_display_roundtrip(display);

    // Keeps XKB_DEFAULT_* variables of the environment out, so the names below alone decide the
    // keymap.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    const auto mask = [&](const char* name) {
        // Makes the modifier's index in the keymap into its bit: Shift has index 0 and gives 1,
        // Control has index 2 and gives 4.
        return 1U << xkb_keymap_mod_get_index(keymap, name);
    };

    zwp_virtual_keyboard_v1* keyboard = nullptr;
    GDBusConnection* bus = nullptr;
#ifdef TAVELO_HAVE_LIBEI
    std::unique_ptr<tavelo::platform::EisKeyboard> eis;
#endif
    // The object path of the remote desktop session; while it is empty, send() does not take that
    // route.
    std::string remoteSession;
    // A gboolean and not a bool, as g_variant_get writes a whole gboolean through the pointer.
    gboolean throughTestShell = FALSE;
    const auto remoteCall = [&](const char* path, const char* interface, const char* method,
                                GVariant* arguments) {
        // Waits up to five seconds and gives null on failure. Any other reply is the caller's to
        // release.
        return g_dbus_connection_call_sync(bus, "org.gnome.Mutter.RemoteDesktop", path, interface,
                                           method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                           nullptr, nullptr);
    };
    if (fakeInput != nullptr) {
        org_kde_kwin_fake_input_authenticate(fakeInput, "wayland_keys", "tests");
    } else if (keyboards != nullptr && seat != nullptr) {
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
        // A virtual keyboard has no keymap of its own and must be given one before its first key.
        // It gets the one find() searches, so that the codes mean the same on both sides.
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        // The terminating null byte is counted in the size.
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        if (write(fd, text, size) != static_cast<ssize_t>(size)) {
            return 1;
        }
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<uint32_t>(size));
        // libwayland duplicated the descriptor when the request was queued, so this one can go at
        // once.
        close(fd);
        std::free(text);
#ifdef TAVELO_HAVE_LIBEI
    } else if ((bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) != nullptr &&
               (eis = kwinKeyboard(bus))) {
#endif
    } else if (bus != nullptr ||
               (bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) != nullptr) {
        // Only asks whether the name has an owner, which does not start a service. Without a reply
        // throughTestShell stays FALSE and the remote desktop is tried.
        GVariant* testShell = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", "org.tavelo.TestShell"), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (testShell != nullptr) {
            g_variant_get(testShell, "(b)", &throughTestShell);
            g_variant_unref(testShell);
        }
    }
    // GNOME with the tests' extension: keys from the shell's own virtual keyboard, which lights
    // none of its indicators; otherwise through a remote desktop session.
    if (throughTestShell || keyboard != nullptr || fakeInput != nullptr) {
#ifdef TAVELO_HAVE_LIBEI
    } else if (eis) {
#endif
    } else if (bus != nullptr) {
        GVariant* created = remoteCall("/org/gnome/Mutter/RemoteDesktop",
                                       "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr);
        if (created == nullptr) {
            std::fprintf(stderr, "the compositor offers no way to send keys\n");
            return 3;
        }
        // The & in the format borrows the string from the reply, so it is copied to remoteSession
        // before the reply is released.
        const gchar* path = nullptr;
        g_variant_get(created, "(&o)", &path);
        remoteSession = path;
        g_variant_unref(created);
        GVariant* started = remoteCall(remoteSession.c_str(),
                                       "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr);
        if (started == nullptr) {
            return 3;
        }
        g_variant_unref(started);
    } else {
        std::fprintf(stderr, "the compositor offers no way to send keys\n");
        return 3;
    }

    uint32_t modifiers = 0;
    const auto send = [&](xkb_keycode_t code, bool down) {
        // From X key codes back to evdev codes: 55 for v becomes 47, which is KEY_V.
        const uint32_t evdev = code - 8;
        if (throughTestShell) {
            GVariant* done = g_dbus_connection_call_sync(
                bus, "org.tavelo.TestShell", "/org/tavelo/TestShell", "org.tavelo.TestShell", "Key",
                g_variant_new("(ub)", evdev, down), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                nullptr);
            if (done != nullptr) {
                g_variant_unref(done);
            }
        } else if (!remoteSession.empty()) {
            // By key code: the remote desktop takes evdev codes as a keyboard sends them.
            GVariant* done =
                remoteCall(remoteSession.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                           "NotifyKeyboardKeycode", g_variant_new("(ub)", evdev, down));
            if (done != nullptr) {
                g_variant_unref(done);
            }
#ifdef TAVELO_HAVE_LIBEI
        } else if (eis) {
            eis->send({{evdev, down}});
#endif
        } else if (keyboard == nullptr) {
            // With no virtual keyboard and none of the routes above, fakeInput must be set, as
            // main has exited with 3 otherwise.
            org_kde_kwin_fake_input_keyboard_key(fakeInput, evdev, down ? 1 : 0);
        } else {
            // The compositor does not work out the modifiers from a virtual keyboard's keys, so
            // the state is sent as well, before the key it applies to.
            zwp_virtual_keyboard_v1_modifiers(keyboard, modifiers, 0, 0, 0);
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
            zwp_virtual_keyboard_v1_key(keyboard, static_cast<uint32_t>(now.count()), evdev,
                                        down ? 1 : 0);
        }
        // Waits until the compositor has handled the Wayland requests; the pause then keeps
        // successive key events apart.
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    };
    struct Modifier {
        const char* name;
        // An evdev code, so 8 is added before it goes to send().
        uint32_t evdev;
        const char* xkbName;
    };
    // press() takes shift as known[1], so the order matters.
    const Modifier known[] = {{"ctrl", KEY_LEFTCTRL, XKB_MOD_NAME_CTRL},
                              {"shift", KEY_LEFTSHIFT, XKB_MOD_NAME_SHIFT},
                              {"alt", KEY_LEFTALT, XKB_MOD_NAME_ALT},
                              {"super", KEY_LEFTMETA, XKB_MOD_NAME_LOGO}};
    // One combination: modifiers down, the key down and up, modifiers up in reverse.
    const auto press = [&](std::vector<std::string> parts) -> bool {
        std::vector<const Modifier*> held;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            const Modifier* modifier = nullptr;
            for (const auto& m : known) {
                if (parts[i] == m.name) {
                    modifier = &m;
                }
            }
            if (modifier == nullptr) {
                // Names are all checked before the first key is sent, so a bad combination leaves
                // no modifier down.
                return false;
            }
            held.push_back(modifier);
        }
        const auto key =
            find(keymap, xkb_keysym_from_name(parts.back().c_str(), XKB_KEYSYM_NO_FLAGS));
        if (!key) {
            return false;
        }
        const Modifier shift = known[1];
        if (key->shifted) {
            held.push_back(&shift);
        }
        for (const Modifier* m : held) {
            // The mask changes before the key is sent, on the way down and up alike, since send()
            // passes it on. For ctrl+v it is 4 when code 37 goes down, still 4 for v, and 0 when
            // control is released.
            modifiers |= mask(m->xkbName);
            send(m->evdev + 8, true);
        }
        // Taken before send(), which returns only after its roundtrip and pause and would make the
        // time late.
        const auto down = std::chrono::duration<double, std::milli>(
            std::chrono::steady_clock::now().time_since_epoch());
        send(key->code, true);
        std::printf("%.3f\n", down.count());
        send(key->code, false);
        for (auto m = held.rbegin(); m != held.rend(); ++m) {
            modifiers &= ~mask((*m)->xkbName);
            send((*m)->evdev + 8, false);
        }
        return true;
    };

    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("hold:", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argument.c_str() + 5)));
            continue;
        }
        std::vector<std::vector<std::string>> combinations;
        if (argument.rfind("text:", 0) == 0) {
            for (const char c : argument.substr(5)) {
                // A letter or digit is its own keysym name, but the space has to be spelled out.
                combinations.push_back({c == ' ' ? std::string("space") : std::string(1, c)});
            }
        } else {
            std::vector<std::string> parts;
            size_t start = 0;
            // For super+ctrl+v the signs are at 5 and 10, which gives super and ctrl, and the rest
            // from 11 is the key.
            for (size_t plus; (plus = argument.find('+', start)) != std::string::npos;
                 start = plus + 1) {
                parts.push_back(argument.substr(start, plus - start));
            }
            // Added even when no + was found, so press() always has a last part to read.
            parts.push_back(argument.substr(start));
            combinations.push_back(parts);
        }
        for (const auto& parts : combinations) {
            if (!press(parts)) {
                std::fprintf(stderr, "unknown key: %s\n", argument.c_str());
                return 2;
            }
        }
    }
    if (keyboard != nullptr) {
        zwp_virtual_keyboard_v1_destroy(keyboard);
    }
    if (!remoteSession.empty()) {
        // Needs the bus connection, so it comes before that is released.
        GVariant* stopped = remoteCall(remoteSession.c_str(),
                                       "org.gnome.Mutter.RemoteDesktop.Session", "Stop", nullptr);
        if (stopped != nullptr) {
            g_variant_unref(stopped);
        }
    }
    if (bus != nullptr) {
        g_object_unref(bus);
    }
    // Disconnecting does not flush what is queued, so this makes sure the keyboard's destruction
    // reaches the compositor.
    wl_display_roundtrip(display);
    if (fakeInput != nullptr) {
        org_kde_kwin_fake_input_destroy(fakeInput);
    }
    if (keyboards != nullptr) {
        zwp_virtual_keyboard_manager_v1_destroy(keyboards);
    }
    if (seat != nullptr) {
        wl_seat_destroy(seat);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return 0;
}
