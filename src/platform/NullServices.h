#pragma once

#include "platform/FocusReturn.h"
#include "platform/HotKey.h"
#include "platform/KeySynthesizer.h"
#include "platform/WindowSystem.h"

// Stand-ins for the services a session may lack: each does nothing and says so where asked.
namespace tavelo::platform {

class NoHotKey : public HotKey {
public:
    bool registerHotKey(KeyCombination, std::function<void()>) override { return false; }
};

class NoKeySynthesizer : public KeySynthesizer {
public:
    bool trusted() const override { return false; }
    void postPaste() override {}
};

class NoFocusReturn : public FocusReturn {
public:
    void rememberActiveWindow() override {}
    void giveFocusBack() override {}
};

// A window system that leaves everything to the toolkit and the compositor.
class NoWindowSystem : public WindowSystem {
public:
    void prepareFloatingWindow(NativeWindow, Events) override {}
    void forgetWindow(NativeWindow) override {}
    bool placesWindows() const override { return false; }
    bool tracksFocus() const override { return false; }
    FrameExtents frameExtents(NativeWindow) override { return {}; }
    void placeFrame(NativeWindow, PixelPoint) override {}
    void willShow(NativeWindow) override {}
    void willHide(NativeWindow) override {}
    void activate(NativeWindow) override {}
    bool translucentWindows() override { return true; }
};

}  // namespace tavelo::platform
