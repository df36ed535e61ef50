#pragma once

#include <memory>

#include "platform/NullServices.h"
#include "platform/PlatformServices.h"
#include "platform/file/FileDefaultsStore.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/qt/QtScreens.h"
#include "platform/x11/X11Desktop.h"
#include "platform/xdg/XdgAutostart.h"

namespace tavelo {

// The services of the Linux session this process runs in. The one place where the desktop's
// backend is chosen; everything else sees only the interfaces.
class LinuxServices : public platform::PlatformServices {
public:
    // Names the toolkit's platform plugin for the session; called before the toolkit starts.
    static void chooseToolkitPlatform();
    // None when no desktop session can be reached (its reason is logged). Clipboard texts longer
    // than `maxTextBytes` are not fetched.
    static std::unique_ptr<LinuxServices> start(platform::Log& log, std::size_t maxTextBytes);

    platform::Clipboard& clipboard() override { return x11_->clipboard(); }
    platform::DefaultsStore& defaults() override { return *defaults_; }
    platform::MainLoop& mainLoop() override { return mainLoop_; }
    platform::Log& log() override { return log_; }
    platform::LoginItem& loginItem() override { return *loginItem_; }
    platform::HotKey& hotKey() override { return x11_->hotKey(); }
    platform::FocusReturn& focusReturn() override { return x11_->focusReturn(); }
    platform::KeySynthesizer& keySynthesizer() override { return x11_->keySynthesizer(); }
    platform::WindowSystem& windowSystem() override { return x11_->windowSystem(); }
    platform::Screens& screens() override { return screens_; }

private:
    explicit LinuxServices(platform::Log& log) : log_(log) {}

    platform::Log& log_;
    platform::QtMainLoop mainLoop_;
    platform::QtScreens screens_;
    std::unique_ptr<platform::DefaultsStore> defaults_;
    std::unique_ptr<platform::LoginItem> loginItem_;
    std::unique_ptr<platform::X11Desktop> x11_;
};

}  // namespace tavelo
