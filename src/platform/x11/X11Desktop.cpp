// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Desktop.h"

namespace tavelo::platform {

std::unique_ptr<X11Desktop> X11Desktop::open(Log& log, std::size_t maxTextBytes,
                                             const char* displayName) {
    std::unique_ptr<X11Desktop> desktop(new X11Desktop);
    desktop->x11Clipboard_ = X11Clipboard::create(log, {.maxTextBytes = maxTextBytes}, displayName);
    std::shared_ptr<X11Connection> shared = X11Connection::open(displayName);
    desktop->x11WindowSystem_ = X11WindowSystem::create(displayName);
    if (!desktop->x11Clipboard_ || !shared || !desktop->x11WindowSystem_) {
        return nullptr;
    }
    desktop->keyGrab_ = X11HotKey::create(log, displayName);
    desktop->x11FocusReturn_ = std::make_unique<X11FocusReturn>(shared);
    // Dereferences the clipboard, so this has to stay below the null check.
    desktop->xtest_ = std::make_unique<X11KeySynthesizer>(shared, *desktop->x11Clipboard_);
    desktop->clipboard_ = desktop->x11Clipboard_.get();
    desktop->windowSystem_ = desktop->x11WindowSystem_.get();
    desktop->focusReturn_ = desktop->x11FocusReturn_.get();
    desktop->keySynthesizer_ = desktop->xtest_.get();
    // Without a key grab, hotKey_ keeps its base class value and the desktop still opens.
    if (desktop->keyGrab_) {
        desktop->hotKey_ = desktop->keyGrab_.get();
    }
    return desktop;
}

}  // namespace tavelo::platform
