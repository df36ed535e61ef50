// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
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
//
// Nothing waits for KWin: the connection is asked for at once and the keyboard taken when KWin
// gives it, on the event loop; a paste before then is left out. Where KWin refuses, or gives no
// keyboard within a moment, the log says that picks are not pasted.
class KWinEisKeySynthesizer : public QObject, public KeySynthesizer {
    Q_OBJECT
public:
    // None where KWin is not on the session bus.
    static std::unique_ptr<KWinEisKeySynthesizer> create(Log& log);
    ~KWinEisKeySynthesizer() override;

    // True until KWin has refused.
    bool trusted() const override { return !refused_; }
    void postPaste() override;

private:
    explicit KWinEisKeySynthesizer(Log& log);
    void askForKeyboard();
    void keyboardGiven(int socket);
    void refuse();
    void releaseControl();

    Log& log_;
    std::unique_ptr<EisKeyboard> keyboard_;
    std::unique_ptr<QSocketNotifier> readable_;
    QTimer keyboardWait_;
    QTimer controlRelease_;
    bool refused_ = false;
};

}  // namespace tavelo::platform
