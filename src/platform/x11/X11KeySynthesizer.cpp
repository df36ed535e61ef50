#include "platform/x11/X11KeySynthesizer.h"

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/x11/X11Keyboard.h"

namespace tavelo::platform {
bool isTerminalWindowClass(std::string_view name) {
    static constexpr std::array<std::string_view, 13> kTerminals = {
        "xterm",   "urxvt",          "rxvt",      "gnome-terminal", "gnome-terminal-server",
        "konsole", "xfce4-terminal", "alacritty", "kitty",          "foot",
        "tilix",   "terminator",     "st"};
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kTerminals.begin(), kTerminals.end(), lower) != kTerminals.end() ||
           lower == "org.wezfurlong.wezterm" || lower == "wezterm" || lower == "st-256color";
}

X11KeySynthesizer::X11KeySynthesizer(std::shared_ptr<X11Connection> x) : x_(std::move(x)) {
    const auto* extension = xcb_get_extension_data(x_->get(), &xcb_test_id);
    xtest_ = extension != nullptr && extension->present;
}

bool X11KeySynthesizer::focusedWindowIsTerminal() {
    auto* c = x_->get();
    // The focus may sit on a child of the window that carries WM_CLASS: climb to it.
    for (xcb_window_t window = x_->inputFocus(); window != XCB_NONE && window != x_->root();) {
        const auto cookie =
            xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
        if (reply && xcb_get_property_value_length(reply.get()) > 0) {
            const std::string value(
                static_cast<const char*>(xcb_get_property_value(reply.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
            const auto split = value.find('\0');
            const auto instance = value.substr(0, split);
            const auto windowClass =
                split == std::string::npos ? std::string() : std::string(value.c_str() + split + 1);
            return isTerminalWindowClass(instance) || isTerminalWindowClass(windowClass);
        }
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) {
            break;
        }
        window = tree->parent;
    }
    return false;
}

void X11KeySynthesizer::postPaste() {
    if (!xtest_) {
        return;
    }
    auto* c = x_->get();
    X11Keyboard keyboard(*x_);
    const auto control = keyboard.keyCodes(XK_Control_L);
    const auto shift = keyboard.keyCodes(XK_Shift_L);
    const auto v = keyboard.keyCodes(XK_v);
    if (control.empty() || v.empty()) {
        return;
    }
    const auto fake = [&](uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    // Let go of every modifier still held, so only ours count.
    XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (keymap) {
        for (const auto code : keyboard.modifierKeyCodes()) {
            if (keymap->keys[code / 8] & (1 << (code % 8))) {
                fake(XCB_KEY_RELEASE, code);
            }
        }
    }
    const bool terminal = focusedWindowIsTerminal();
    fake(XCB_KEY_PRESS, control.front());
    if (terminal && !shift.empty()) {
        fake(XCB_KEY_PRESS, shift.front());
    }
    fake(XCB_KEY_PRESS, v.front());
    fake(XCB_KEY_RELEASE, v.front());
    if (terminal && !shift.empty()) {
        fake(XCB_KEY_RELEASE, shift.front());
    }
    fake(XCB_KEY_RELEASE, control.front());
    xcb_flush(c);
}

}  // namespace tavelo::platform
