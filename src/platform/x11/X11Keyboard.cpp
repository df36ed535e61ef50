// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Keyboard.h"

namespace tavelo::platform {
namespace {

// Takes a snapshot of the server's key and modifier tables when constructed, then answers lookups
// from these copies without further requests. A later change of mapping is seen only by a new
// object. If a reply fails, its table stays empty and lookups that need it find nothing.
constexpr xcb_keysym_t kNoSymbol = 0;

}  // namespace

X11Keyboard::X11Keyboard(X11Connection& x) {
    auto* c = x.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeyCode_ = setup->min_keycode;
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    // Both requests go out before either reply is awaited, so the two waits overlap.
    const auto mappingCookie = xcb_get_keyboard_mapping(c, minKeyCode_, count);
    const auto modifierCookie = xcb_get_modifier_mapping(c);
    if (XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(
            xcb_get_keyboard_mapping_reply(c, mappingCookie, nullptr));
        mapping) {
        symbolsPerCode_ = mapping->keysyms_per_keycode;
        const auto* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        symbols_.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
    }
    if (XcbReply<xcb_get_modifier_mapping_reply_t> modifiers(
            xcb_get_modifier_mapping_reply(c, modifierCookie, nullptr));
        modifiers) {
        codesPerModifier_ = modifiers->keycodes_per_modifier;
        const auto* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        modifierMap_.assign(codes,
                            codes + xcb_get_modifier_mapping_keycodes_length(modifiers.get()));
    }
}

std::vector<xcb_keycode_t> X11Keyboard::keyCodes(xcb_keysym_t symbol) const {
    std::vector<xcb_keycode_t> codes;
    // Unbound key codes carry NoSymbol: asking for it must not find them all.
    if (symbolsPerCode_ == 0 || symbol == kNoSymbol) {
        return codes;
    }
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        if (symbols_[i] == symbol) {
            // The table holds symbolsPerCode_ entries per key code, in code order: with a minimum
            // of 8 and 7 per code, index 380 gives 8 + 54 = 62.
            const auto code = static_cast<xcb_keycode_t>(minKeyCode_ + i / symbolsPerCode_);
            // One key's entries are adjacent, so comparing with the last code found is enough to
            // avoid duplicates.
            if (codes.empty() || codes.back() != code) {
                codes.push_back(code);
            }
        }
    }
    return codes;
}

uint16_t X11Keyboard::modifierMask(xcb_keysym_t symbol) const {
    const auto codes = keyCodes(symbol);
    for (std::size_t i = 0; i < modifierMap_.size(); ++i) {
        for (const auto code : codes) {
            if (modifierMap_[i] == code) {
                // Rows follow the mask's bit order: with 4 codes per modifier, index 13 is row 3,
                // mask 8. The lowest matching modifier wins.
                return static_cast<uint16_t>(1u
                                             << (i / static_cast<std::size_t>(codesPerModifier_)));
            }
        }
    }
    return 0;
}

std::vector<xcb_keycode_t> X11Keyboard::modifierKeyCodes() const {
    std::vector<xcb_keycode_t> codes;
    for (const auto code : modifierMap_) {
        // Zero pads unused slots. A key bound to two modifiers is returned twice.
        if (code != 0) {
            codes.push_back(code);
        }
    }
    return codes;
}

}  // namespace tavelo::platform
