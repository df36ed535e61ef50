#pragma once

#include <cstdint>
#include <memory>

#include "platform/KeySynthesizer.h"
#include "platform/Log.h"
#include "platform/wayland/WaylandConnection.h"

struct zwp_virtual_keyboard_v1;

namespace tavelo::platform {

// The paste key sent through what the compositor offers a program for that: KWin's fake input
// (granted to the installed Tavelo by its desktop entry), or a virtual keyboard of our own on
// the wlroots compositors. The key goes to whichever window has the focus.
class WaylandKeySynthesizer : public KeySynthesizer {
public:
    // None when the compositor offers neither.
    static std::unique_ptr<WaylandKeySynthesizer> create(WaylandConnection& connection);
    ~WaylandKeySynthesizer() override;

    bool trusted() const override { return true; }
    void postPaste() override;

private:
    explicit WaylandKeySynthesizer(WaylandConnection& connection) : connection_(connection) {}
    bool loadKeymap();
    void key(std::uint32_t code, bool down);

    WaylandConnection& connection_;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;  // none where fake input is used
    std::uint32_t controlMask_ = 0;                // in the virtual keyboard's keymap
};

}  // namespace tavelo::platform
