// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clipboard.h"
#include "platform/DefaultsStore.h"
#include "platform/FocusReturn.h"
#include "platform/HotKey.h"
#include "platform/KeySynthesizer.h"
#include "platform/Log.h"
#include "platform/LoginItem.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/StatusMenu.h"
#include "platform/WindowSystem.h"

namespace tavelo::platform {

// Every system service the program uses, chosen once at start for the session it runs in and
// alive for the whole process. A service the session cannot give is a null object that does
// nothing, never a missing reference.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    virtual Clipboard& clipboard() = 0;
    virtual DefaultsStore& defaults() = 0;
    virtual MainLoop& mainLoop() = 0;
    virtual Log& log() = 0;
    virtual LoginItem& loginItem() = 0;
    virtual HotKey& hotKey() = 0;
    virtual FocusReturn& focusReturn() = 0;
    virtual KeySynthesizer& keySynthesizer() = 0;
    virtual WindowSystem& windowSystem() = 0;
    virtual Screens& screens() = 0;
    virtual StatusMenu& statusMenu() = 0;
};

}  // namespace tavelo::platform
