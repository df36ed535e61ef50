// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "platform/HotKey.h"
#include "platform/Log.h"
#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

// A key grab on the root window, for presses of the combination whatever the state of Caps
// Lock and Num Lock. The primary modifier is Ctrl, the secondary one Super.
class X11HotKey : public HotKey {
public:
    static std::unique_ptr<X11HotKey> create(Log& log, const char* displayName = nullptr);
    ~X11HotKey() override;

    bool registerHotKey(KeyCombination combination, std::function<void()> onPress) override;

private:
    X11HotKey(std::unique_ptr<X11Connection> connection, Log& log);
    void processEvents();

    std::unique_ptr<X11Connection> x_;
    Log& log_;
    QSocketNotifier notifier_;
    std::function<void()> onPress_;
    std::vector<std::pair<xcb_keycode_t, uint16_t>> grabs_;
    xcb_timestamp_t lastRelease_ = 0;
};

}  // namespace tavelo::platform
