#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "platform/KeySynthesizer.h"
#include "platform/Log.h"
#include "platform/kde/EisKeyboard.h"

namespace tavelo::platform {

// The paste key on KWin 6, which lists its fake-input protocol for no program: a keyboard on the
// input emulation (EIS) connection that KWin hands out over the session bus, the one its desktop
// portal passes on to remote-desktop programs. KWin tells a client nothing of the focused
// window, so the key is always Ctrl+V.
class KWinEisKeySynthesizer : public KeySynthesizer {
public:
    // None when KWin offers no input emulation on the session bus, or gives no keyboard within
    // a moment.
    static std::unique_ptr<KWinEisKeySynthesizer> create(Log& log);
    ~KWinEisKeySynthesizer() override;

    bool trusted() const override { return keyboard_->ready(); }
    void postPaste() override;

private:
    explicit KWinEisKeySynthesizer(std::unique_ptr<EisKeyboard> keyboard);
    void releaseControl();

    std::unique_ptr<EisKeyboard> keyboard_;
    std::unique_ptr<QSocketNotifier> readable_;
    QTimer controlRelease_;
};

}  // namespace tavelo::platform
