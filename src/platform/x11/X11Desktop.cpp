#include "platform/x11/X11Desktop.h"

namespace tavelo::platform {

std::unique_ptr<X11Desktop> X11Desktop::open(Log& log, std::size_t maxTextBytes,
                                             const char* displayName) {
    std::unique_ptr<X11Desktop> desktop(new X11Desktop);
    desktop->clipboard_ = X11Clipboard::create(log, {.maxTextBytes = maxTextBytes}, displayName);
    std::shared_ptr<X11Connection> shared = X11Connection::open(displayName);
    desktop->windowSystem_ = X11WindowSystem::create(displayName);
    if (!desktop->clipboard_ || !shared || !desktop->windowSystem_) {
        return nullptr;
    }
    desktop->hotKey_ = X11HotKey::create(log, displayName);
    desktop->focusReturn_ = std::make_unique<X11FocusReturn>(shared);
    desktop->keySynthesizer_ = std::make_unique<X11KeySynthesizer>(shared, *desktop->clipboard_);
    return desktop;
}

}  // namespace tavelo::platform
