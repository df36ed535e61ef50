// SPDX-License-Identifier: GPL-3.0-or-later
// Measures, from outside, what a user sees of a clipboard manager on an X server:
//   probe launched CLASS -- COMMAND...   exec to a viewable window of CLASS; prints "MS PID"
//   probe hotkey CLASS WIDTHxHEIGHT      Super+Ctrl+V to that window viewable and focused
//   probe hotkeypainted CLASS WxH        Super+Ctrl+V to that window's first drawing
//   probe command CLASS WxH -- COMMAND   the same, after running COMMAND (a peer's "show")
//   probe exited -- COMMAND              exec of COMMAND to its exit
//   probe keystroke KEYSYM               key press to the focused window's next repaint
//   probe keys KEYSYM...                 presses (and releases) keys; no timing
//   probe paste FILE TEXT                Return to FILE holding exactly TEXT
//   probe copy TEXT -- CHECK...          owns CLIPBOARD with TEXT (serving it), from then to
//                                        CHECK (run every 2 ms) exiting with 0: "recorded"
//   probe copyshown TEXT                 owns CLIPBOARD with TEXT (serving it), from then to the
//                                        focused window's next repaint (an open panel showing it)
// Times are in milliseconds, from the probe's own clock, excluding its start-up.
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "../tests/helpers/SelectionReply.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Acts as one more client of the X server and times how long a program takes to show a result.
// main picks the command from its first argument; the timed ones take a start time, cause
// something (a key press, a new process, a copied text) and poll until the effect is seen or a
// limit passes. X holds the connection and the window queries, while Repaints and Copy work on
// that same connection. They therefore share one event queue, and whoever drains it takes events
// from the others. Results go to standard output, and the exit code is 0 for success, 1 for a
// failed measurement and 2 for bad use or no server.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Owns the connection, so it is passed by reference: a copy would disconnect twice. The queries
// wait for their replies, which xcb allocates and the caller must free.
struct X {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    const xcb_setup_t* setup = nullptr;

    X() {
        c = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for.
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "probe: no X server\n");
            std::exit(2);
        }
        // The setup data belongs to the connection and must not be freed.
        setup = xcb_get_setup(c);
        // This is the root of the first screen; windows on other screens are not searched.
        root = xcb_setup_roots_iterator(setup).data->root;
    }
    ~X() { xcb_disconnect(c); }

    template <typename Reply>
    static Reply* take(Reply* reply) {
        return reply;
    }

    std::string windowClass(xcb_window_t window) {
        // The length is counted in units of four bytes, so 64 reads up to 256 bytes. A window
        // without the property, or one that is already gone, gives an empty string.
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        std::string value;
        if (reply != nullptr) {
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return value;
    }

    bool classMatches(xcb_window_t window, const std::string& wanted) {
        const std::string value = windowClass(window);
        // WM_CLASS holds two strings, each ended by a zero byte: "xterm", then "XTerm". Either may
        // match. Without a zero byte the whole value is the instance and the class is empty.
        const auto split = value.find('\0');
        const std::string instance = value.substr(0, split);
        const std::string windowClassName =
            split == std::string::npos ? "" : std::string(value.c_str() + split + 1);
        const auto lower = [](std::string s) {
            // The unsigned char keeps bytes above 127 from reaching tolower as negative numbers,
            // which is undefined.
            std::transform(s.begin(), s.end(), s.begin(),
                           [](unsigned char ch) { return std::tolower(ch); });
            return s;
        };
        return lower(instance) == lower(wanted) || lower(windowClassName) == lower(wanted);
    }

    struct Found {
        xcb_window_t window = XCB_NONE;
        int width = 0, height = 0;
    };

    // A viewable window of `wanted` class (of `width`×`height` when given), anywhere in the tree;
    // an unmapped one too unless `viewableOnly`.
    Found find(xcb_window_t under, const std::string& wanted, int width, int height,
               bool viewableOnly = true) {
        // Searches depth first and returns the first match. A window destroyed since its parent
        // listed it has no reply and counts as holding nothing.
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, under), nullptr);
        if (tree == nullptr) {
            return {};
        }
        const auto* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        Found found;
        for (int i = 0; i < count && found.window == XCB_NONE; ++i) {
            const xcb_window_t child = children[i];
            // The child may vanish between the two requests; a null reply then means not viewable,
            // and freeing null does nothing.
            auto* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, child), nullptr);
            const bool viewable =
                attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            // The whole subtree can be skipped, since a window is viewable only when all its
            // ancestors are mapped.
            if (!viewable && viewableOnly) {
                continue;
            }
            if (classMatches(child, wanted)) {
                auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, child), nullptr);
                // A width of 0 accepts any size. The size leaves out the border, and a window of
                // the right class but another size is still searched for a matching child.
                if (geometry != nullptr &&
                    (width == 0 || (geometry->width == width && geometry->height == height))) {
                    found = {child, geometry->width, geometry->height};
                }
                std::free(geometry);
                // Leaving here matters: the recursive call below would overwrite the match.
                if (found.window != XCB_NONE) {
                    break;
                }
            }
            found = find(child, wanted, width, height, viewableOnly);
        }
        std::free(tree);
        return found;
    }

    // The result may also be None or PointerRoot, which are not windows.
    xcb_window_t focus() {
        auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t window = reply != nullptr ? reply->focus : XCB_NONE;
        std::free(reply);
        return window;
    }

    bool isAncestorOrSelf(xcb_window_t ancestor, xcb_window_t window) {
        // Climbs from `window` through its parents, at most 16 levels. The loop ends at the root
        // before comparing it, so the root never counts as an ancestor; otherwise focus on the
        // root would pass for focus on any window.
        for (int depth = 0; depth < 16 && window != XCB_NONE && window != root; ++depth) {
            if (window == ancestor) {
                return true;
            }
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
            if (tree == nullptr) {
                return false;
            }
            window = tree->parent;
            std::free(tree);
        }
        return false;
    }

    xcb_keycode_t keycode(xcb_keysym_t symbol) {
        // Key codes lie between 8 and 255, so the count is at most 248 and fits in a byte.
        const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        auto* mapping = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
        xcb_keycode_t code = 0;
        const auto* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        const int length = xcb_get_keyboard_mapping_keysyms_length(mapping);
        for (int i = 0; i < length; ++i) {
            if (symbols[i] == symbol) {
                // The table holds a fixed number of symbols for each key. With 7 per key and a
                // lowest code of 8, index 30 gives 8 + 30 / 7 = 12. The column is dropped, so a
                // shifted symbol yields its key without Shift.
                code = static_cast<xcb_keycode_t>(setup->min_keycode +
                                                  i / mapping->keysyms_per_keycode);
                break;
            }
        }
        std::free(mapping);
        return code;
    }

    // XTEST events go through the server like real key presses, so global hot keys react to them.
    void key(uint8_t type, xcb_keysym_t symbol) {
        xcb_test_fake_input(c, type, keycode(symbol), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // Presses in order and releases in reverse, so for Super, Ctrl, V both modifiers are held
    // while V goes down and up.
    void tap(const std::vector<xcb_keysym_t>& chord) {
        for (auto symbol : chord)
            key(XCB_KEY_PRESS, symbol);
        for (auto it = chord.rbegin(); it != chord.rend(); ++it)
            key(XCB_KEY_RELEASE, *it);
        // Each key code lookup waits for a reply and so sends what was queued before it; the last
        // release has none after it and needs this flush.
        xcb_flush(c);
    }
};

xcb_keysym_t symbolNamed(const std::string& name) {
    if (name == "Return")
        return XK_Return;
    if (name == "Escape")
        return XK_Escape;
    if (name == "BackSpace")
        return XK_BackSpace;
    // For Latin-1 characters the key symbol equals the character code: "a" is 0x61 in both.
    if (name.size() == 1)
        return static_cast<xcb_keysym_t>(name[0]);
    std::fprintf(stderr, "probe: unknown key %s\n", name.c_str());
    std::exit(2);
}

// Text that does not begin with a number leaves both values as they were. The callers start them
// at 0, which find() takes as any size.
bool parseSize(const char* text, int& width, int& height) {
    return std::sscanf(text, "%dx%d", &width, &height) == 2;
}

// The caller passes the start, so the time covers the action that should open the window, and the
// 5 s limit counts from there too.
int waitFocused(X& x, const std::string& windowClass, int width, int height,
                Clock::time_point start) {
    while (millisecondsSince(start) < 5000) {
        const auto found = x.find(x.root, windowClass, width, height);
        if (found.window != XCB_NONE) {
            const xcb_window_t focused = x.focus();
            // Focus may rest on a child inside the window or on a frame around it, so either one
            // may be the ancestor of the other.
            if (focused == found.window || x.isAncestorOrSelf(found.window, focused) ||
                x.isAncestorOrSelf(focused, found.window)) {
                std::printf("%.2f\n", millisecondsSince(start));
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::printf("timeout\n");
    return 1;
}

// Starts a program found on PATH without waiting for it. `argv` must end in a null pointer, as any
// tail of main's own argv does. If the program cannot be started, the child exits with 127.
pid_t spawn(char** argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The program outlives the probe: it must not hold the probe's output open.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    return pid;
}

// Reports repaints of the focused window (the Damage extension).
class Repaints {
public:
    explicit Repaints(X& x) {
        // The connection keeps this data; it is not freed here.
        extension_ = xcb_get_extension_data(x.c, &xcb_damage_id);
        if (extension_ == nullptr || !extension_->present) {
            // Null marks the extension as missing. Callers must ask available() before
            // isRepaint(), which reads through the pointer.
            extension_ = nullptr;
            return;
        }
        // The Damage extension expects a client to agree on a version before its other requests;
        // the reply itself is not needed.
        std::free(
            xcb_damage_query_version_reply(x.c, xcb_damage_query_version(x.c, 1, 1), nullptr));
        damage_ = xcb_generate_id(x.c);
        // Watches the window focused at this moment, so focus must be in place before
        // construction. This level reports only the change from undamaged to damaged, and stays
        // silent on further drawing until the damage is subtracted.
        xcb_damage_create(x.c, damage_, x.focus(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(x.c);
        // Whatever was pending is not ours: drain it first.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // This discards every kind of event on the connection, requests for a copied text
        // included, so a Copy has to be made afterwards.
        while (auto* event = xcb_poll_for_event(x.c)) {
            std::free(event);
        }
        // Clears what was drawn during the pause; otherwise the region would still be damaged and
        // the next drawing would bring no event.
        xcb_damage_subtract(x.c, damage_, XCB_NONE, XCB_NONE);
        xcb_flush(x.c);
    }
    bool available() const { return extension_ != nullptr; }
    bool isRepaint(const xcb_generic_event_t& event) const {
        // The mask removes the bit that marks events sent by other clients. Extension event
        // numbers start at a base the server assigns.
        return (event.response_type & 0x7F) == extension_->first_event + XCB_DAMAGE_NOTIFY;
    }

private:
    const xcb_query_extension_reply_t* extension_ = nullptr;
    // Never destroyed explicitly; the server drops it when the connection closes.
    xcb_damage_damage_t damage_ = XCB_NONE;
};

// Prints the time from the hot key to the first drawing within the window of `windowClass` that
// it shows, watched while it is still hidden: a window maps at once and is painted when its
// program gets to it.
int printTimeToPainted(X& x, const std::string& windowClass, int width, int height) {
    const auto* extension = xcb_get_extension_data(x.c, &xcb_damage_id);
    if (extension == nullptr || !extension->present) {
        std::printf("no-damage\n");
        return 1;
    }
    // The window must exist already, though hidden. A program that creates it only on the first
    // hot key gives "no-window".
    const auto window = x.find(x.root, windowClass, width, height, false).window;
    if (window == XCB_NONE) {
        std::printf("no-window\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(x.c, xcb_damage_query_version(x.c, 1, 1), nullptr));
    const xcb_damage_damage_t damage = xcb_generate_id(x.c);
    xcb_damage_create(x.c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(x.c);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (auto* event = xcb_poll_for_event(x.c)) {
        std::free(event);
    }
    // The server handles one client's requests in order, so the damage is cleared before the keys
    // arrive and the first drawing after them is reported.
    xcb_damage_subtract(x.c, damage, XCB_NONE, XCB_NONE);
    const auto start = Clock::now();
    x.tap({XK_Super_L, XK_Control_L, XK_v});
    while (millisecondsSince(start) < 5000) {
        while (auto* event = xcb_poll_for_event(x.c)) {
            const bool drawn =
                (event->response_type & 0x7F) == extension->first_event + XCB_DAMAGE_NOTIFY;
            std::free(event);
            if (drawn) {
                std::printf("%.2f\n", millisecondsSince(start));
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::printf("timeout\n");
    return 1;
}

// Owns CLIPBOARD with a text, as another application that copied it.
class Copy {
public:
    Copy(X& x, std::string text) : x_(x), text_(std::move(text)) {
        // The 0 asks the server to create the atom if it does not exist yet.
        const auto intern = [&](const char* name) {
            auto* reply = xcb_intern_atom_reply(
                x.c, xcb_intern_atom(x.c, 0, static_cast<uint16_t>(std::strlen(name)), name),
                nullptr);
            const xcb_atom_t atom = reply->atom;
            std::free(reply);
            return atom;
        };
        const xcb_atom_t clipboard = intern("CLIPBOARD");
        targets_ = intern("TARGETS");
        utf8_ = intern("UTF8_STRING");
        const xcb_window_t window = xcb_generate_id(x.c);
        // A selection needs a window as its owner, nothing more: this one is never mapped and
        // takes no drawing.
        xcb_create_window(x.c, XCB_COPY_FROM_PARENT, window, x.root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(x.c, window, clipboard, XCB_CURRENT_TIME);
        // Setting the owner has no reply, so asking for the owner confirms it. The wait also
        // ensures that the server has handled the change before the constructor returns.
        auto* owner =
            xcb_get_selection_owner_reply(x.c, xcb_get_selection_owner(x.c, clipboard), nullptr);
        owning_ = owner != nullptr && owner->owner == window;
        std::free(owner);
    }
    bool owning() const { return owning_; }
    // Answers a request for the text; false for any other event.
    bool serve(xcb_generic_event_t& event) {
        if ((event.response_type & 0x7F) != XCB_SELECTION_REQUEST) {
            return false;
        }
        // The type was checked above, so the cast is valid. The list offers both the targets query
        // and the UTF-8 text.
        tavelo::helpers::answerSelectionRequest(
            x_.c, reinterpret_cast<xcb_selection_request_event_t&>(event), {targets_, utf8_},
            targets_, utf8_, text_);
        return true;
    }

private:
    // The X must outlive this object, as it does in main.
    X& x_;
    std::string text_;
    xcb_atom_t targets_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
    bool owning_ = false;
};

// Prints the time from `start` to the focused window's next repaint, serving `copy` meanwhile.
int printTimeToRepaint(X& x, const Repaints& repaints, Clock::time_point start,
                       Copy* copy = nullptr) {
    while (millisecondsSince(start) < 5000) {
        // Sleeps only when the queue is empty, so a run of requests for the text is answered
        // without a pause between them.
        if (auto* event = xcb_poll_for_event(x.c)) {
            // Without answering here the history could not fetch the text, and the repaint being
            // waited for would not come.
            const bool served = copy != nullptr && copy->serve(*event);
            const bool repainted = !served && repaints.isRepaint(*event);
            std::free(event);
            if (repainted) {
                std::printf("%.2f\n", millisecondsSince(start));
                return 0;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    std::printf("timeout\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::string command = argv[1];
    // Connecting comes before any clock starts, so it is in none of the times. It also means that
    // every command needs a server, even `exited`.
    X x;
    // In "launched CLASS -- COMMAND", argv[3] is the separator and argv[4] the program. A command
    // with the wrong number of arguments falls through to the message at the end.
    if (command == "launched" && argc >= 5 && std::strcmp(argv[3], "--") == 0) {
        const auto start = Clock::now();
        const pid_t pid = spawn(argv + 4);
        while (millisecondsSince(start) < 20000) {
            // Any size will do. A viewable window of the class that was there before ends the wait
            // at once, so none may be open beforehand.
            if (x.find(x.root, argv[2], 0, 0).window != XCB_NONE) {
                std::printf("%.2f %d\n", millisecondsSince(start), pid);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // The program is left running after a timeout too, and its process id lets the caller deal
        // with it.
        std::printf("timeout %d\n", pid);
        return 1;
    }
    if (command == "hotkey" && argc == 4) {
        int width = 0, height = 0;
        parseSize(argv[3], width, height);
        const auto start = Clock::now();
        x.tap({XK_Super_L, XK_Control_L, XK_v});
        return waitFocused(x, argv[2], width, height, start);
    }
    if (command == "hotkeypainted" && argc == 4) {
        int width = 0, height = 0;
        parseSize(argv[3], width, height);
        return printTimeToPainted(x, argv[2], width, height);
    }
    if (command == "command" && argc >= 6 && std::strcmp(argv[4], "--") == 0) {
        int width = 0, height = 0;
        parseSize(argv[3], width, height);
        const auto start = Clock::now();
        // COMMAND must end by itself, since it is waited for without a limit. Its running time is
        // part of the result, and if it takes over 5 s the window is not looked for at all.
        const pid_t pid = spawn(argv + 5);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return waitFocused(x, argv[2], width, height, start);
    }
    if (command == "exited" && argc >= 4 && std::strcmp(argv[2], "--") == 0) {
        const auto start = Clock::now();
        const pid_t pid = spawn(argv + 3);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The time is printed even when the command failed; the exit code tells the two apart.
        std::printf("%.2f\n", millisecondsSince(start));
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }
    if (command == "keys") {
        for (int i = 2; i < argc; ++i) {
            // Each key is released before the next is pressed, and the pause gives the focused
            // program time to handle it.
            x.tap({symbolNamed(argv[i])});
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return 0;
    }
    if (command == "keystroke" && argc == 3) {
        // The watch must be in place before the key is pressed, or a quick repaint would be
        // missed.
        const Repaints repaints(x);
        if (!repaints.available()) {
            std::printf("no-damage\n");
            return 1;
        }
        const auto start = Clock::now();
        x.tap({symbolNamed(argv[2])});
        return printTimeToRepaint(x, repaints, start);
    }
    if (command == "paste" && argc == 4) {
        const std::string expected = argv[3];
        const auto start = Clock::now();
        x.tap({XK_Return});
        while (millisecondsSince(start) < 5000) {
            // The file is opened anew for each look, and a missing or half-written one simply
            // fails the comparison. It must not hold TEXT beforehand, or the first look would
            // succeed.
            std::ifstream in(argv[2], std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            if (content.str() == expected) {
                std::printf("%.2f\n", millisecondsSince(start));
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        std::printf("timeout\n");
        return 1;
    }
    if (command == "copy" && argc >= 5 && std::strcmp(argv[3], "--") == 0) {
        Copy copy(x, argv[2]);
        if (!copy.owning()) {
            std::printf("not-owner\n");
            return 1;
        }
        const auto start = Clock::now();
        // The first check is due at once. Each later one starts 2 ms after the end of the last was
        // noticed, so checks never overlap.
        auto nextCheck = start;
        pid_t check = 0;
        // The text is served while a check runs: a history asking for it must not wait.
        while (millisecondsSince(start) < 5000) {
            while (auto* event = xcb_poll_for_event(x.c)) {
                copy.serve(*event);
                std::free(event);
            }
            int status = 0;
            // WNOHANG returns 0 while the check is still running, so the loop goes on serving the
            // text.
            if (check != 0 && ::waitpid(check, &status, WNOHANG) == check) {
                check = 0;
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                    std::printf("%.2f\n", millisecondsSince(start));
                    return 0;
                }
                nextCheck = Clock::now() + std::chrono::milliseconds(2);
            }
            if (check == 0 && Clock::now() >= nextCheck) {
                check = spawn(argv + 4);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // A check still running at the limit is waited for, so this may outlast the 5 s.
        if (check != 0) {
            ::waitpid(check, nullptr, 0);
        }
        std::printf("timeout\n");
        return 1;
    }
    if (command == "copyshown" && argc == 3) {
        // Made before the Copy, because its constructor throws away pending events, and a request
        // for the text could be among them.
        const Repaints repaints(x);
        if (!repaints.available()) {
            std::printf("no-damage\n");
            return 1;
        }
        Copy copy(x, argv[2]);
        if (!copy.owning()) {
            std::printf("not-owner\n");
            return 1;
        }
        // The history fetches the text, records it, and the open panel repaints.
        return printTimeToRepaint(x, repaints, Clock::now(), &copy);
    }
    std::fprintf(stderr, "probe: bad arguments\n");
    return 2;
}
