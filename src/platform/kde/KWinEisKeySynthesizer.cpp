// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kde/KWinEisKeySynthesizer.h"

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include "platform/PasteTimings.h"
#include "platform/qt/QtBus.h"

namespace tavelo::platform {
namespace {

// Only a keyboard is asked for, in the desktop portal's terms of devices that KWin takes.
constexpr int kKeyboardCapability = 1;
// KWin gives the keyboard within milliseconds of the connection; after this long it gives none.
constexpr std::chrono::milliseconds kKeyboardWait{1000};

}  // namespace

std::unique_ptr<KWinEisKeySynthesizer> KWinEisKeySynthesizer::create(Log& log) {
    if (!serviceRuns(QDBusConnection::sessionBus(), QStringLiteral("org.kde.KWin"))) {
        return nullptr;
    }
    std::unique_ptr<KWinEisKeySynthesizer> synthesizer(new KWinEisKeySynthesizer(log));
    synthesizer->askForKeyboard();
    return synthesizer;
}

KWinEisKeySynthesizer::KWinEisKeySynthesizer(Log& log) : log_(log) {
    keyboardWait_.setSingleShot(true);
    keyboardWait_.setInterval(kKeyboardWait);
    connect(&keyboardWait_, &QTimer::timeout, this, [this] {
        if (!keyboard_ || !keyboard_->ready()) {
            refuse();
        }
    });
    controlRelease_.setSingleShot(true);
    controlRelease_.setInterval(kModifierHold);
    connect(&controlRelease_, &QTimer::timeout, this, [this] { releaseControl(); });
}

KWinEisKeySynthesizer::~KWinEisKeySynthesizer() {
    if (controlRelease_.isActive()) {
        releaseControl();
    }
}

void KWinEisKeySynthesizer::askForKeyboard() {
    // One call, no introspection first: where KWin has no such service it fails at once.
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/EIS/RemoteDesktop"),
        QStringLiteral("org.kde.KWin.EIS.RemoteDesktop"), QStringLiteral("connectToEIS"));
    call << kKeyboardCapability;
    callThen(QDBusConnection::sessionBus(), call, this, [this](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            refuse();
            return;
        }
        const auto socket = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
        // libei takes the descriptor it is given; the reply keeps its own.
        keyboardGiven(socket.isValid() ? ::dup(socket.fileDescriptor()) : -1);
    });
}

void KWinEisKeySynthesizer::keyboardGiven(int socket) {
    if (socket < 0 || !(keyboard_ = EisKeyboard::open(socket, "Tavelo"))) {
        refuse();
        return;
    }
    keyboard_->onDisconnect(
        [this] { log_.write("KWin ended Tavelo's key strokes; picks are no longer pasted"); });
    readable_ = std::make_unique<QSocketNotifier>(keyboard_->fd(), QSocketNotifier::Read);
    connect(readable_.get(), &QSocketNotifier::activated, this, [this] { keyboard_->dispatch(); });
    keyboard_->dispatch();
    keyboardWait_.start();
}

void KWinEisKeySynthesizer::refuse() {
    if (!refused_) {
        refused_ = true;
        log_.write(kCannotPasteLine);
    }
}

void KWinEisKeySynthesizer::releaseControl() {
    controlRelease_.stop();
    keyboard_->send({{KEY_LEFTCTRL, false}});
}

void KWinEisKeySynthesizer::postPaste() {
    if (!keyboard_ || !keyboard_->ready()) {
        return;
    }
    if (controlRelease_.isActive()) {
        releaseControl();
    }
    // Ctrl is let go of a moment after V (PasteTimings.h).
    keyboard_->send({{KEY_LEFTCTRL, true}, {KEY_V, true}, {KEY_V, false}});
    controlRelease_.start();
}

}  // namespace tavelo::platform
