// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/NullServices.h"
#include "platform/PlatformServices.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeLog.h"
#include "platform/fake/FakeMainLoop.h"
#include "platform/fake/FakeScreens.h"

namespace tavelo::platform {

// Every service as a fake, but the window system and the screens, which a test may take from a
// real session.
class FakeServices : public PlatformServices {
public:
    Clipboard& clipboard() override { return fakeClipboard; }
    DefaultsStore& defaults() override { return fakeDefaults; }
    MainLoop& mainLoop() override { return loop; }
    Log& log() override { return fakeLog; }
    LoginItem& loginItem() override { return login; }
    HotKey& hotKey() override { return fakeHotKey; }
    FocusReturn& focusReturn() override { return focus; }
    KeySynthesizer& keySynthesizer() override { return keys; }
    // Chosen anew on each call: a test sets realWindows before the code under test asks, as a
    // reference given out earlier still means noWindows.
    WindowSystem& windowSystem() override { return realWindows ? *realWindows : noWindows; }
    Screens& screens() override { return realScreens ? *realScreens : fakeScreens; }
    StatusMenu& statusMenu() override { return fakeStatusMenu; }

    // Public and held by value: a test works on the same objects that the accessors give out, and
    // those references last only as long as this FakeServices.
    FakeClipboard fakeClipboard;
    FakeDefaultsStore fakeDefaults;
    FakeMainLoop loop;
    FakeLog fakeLog;
    FakeLoginItem login;
    FakeHotKey fakeHotKey;
    FakeFocusReturn focus;
    FakeKeySynthesizer keys;
    FakeScreens fakeScreens;
    FakeStatusMenu fakeStatusMenu;
    NoWindowSystem noWindows;
    // Borrowed, not owned: whoever sets these two keeps the objects alive while they are in use
    // here; null selects noWindows or fakeScreens.
    WindowSystem* realWindows = nullptr;
    Screens* realScreens = nullptr;
};

}  // namespace tavelo::platform
