#include "platform/kde/KWinEisKeySynthesizer.h"

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include "platform/wayland/ModifierHold.h"

namespace tavelo::platform {
namespace {

// Only a keyboard is asked for, in the desktop portal's terms of devices that KWin takes.
constexpr int kKeyboardCapability = 1;
// KWin answers a new connection within milliseconds; a start waits no longer than this.
constexpr std::chrono::milliseconds kKeyboardWait{1000};

}  // namespace

std::unique_ptr<KWinEisKeySynthesizer> KWinEisKeySynthesizer::create(Log& log) {
    // One call, no introspection first: where KWin has no such service it fails at once.
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/EIS/RemoteDesktop"),
        QStringLiteral("org.kde.KWin.EIS.RemoteDesktop"), QStringLiteral("connectToEIS"));
    call << kKeyboardCapability;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return nullptr;
    }
    const auto socket = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
    // libei takes the descriptor it is given; the reply keeps its own.
    const int own = socket.isValid() ? ::dup(socket.fileDescriptor()) : -1;
    if (own < 0) {
        return nullptr;
    }
    auto keyboard = EisKeyboard::connect(own, "Tavelo", kKeyboardWait);
    if (!keyboard) {
        return nullptr;
    }
    keyboard->onDisconnect(
        [&log] { log.write("KWin ended Tavelo's key strokes; picks are no longer pasted"); });
    std::unique_ptr<KWinEisKeySynthesizer> synthesizer(
        new KWinEisKeySynthesizer(std::move(keyboard)));
    auto* raw = synthesizer.get();
    synthesizer->readable_ =
        std::make_unique<QSocketNotifier>(raw->keyboard_->fd(), QSocketNotifier::Read);
    QObject::connect(raw->readable_.get(), &QSocketNotifier::activated,
                     [raw] { raw->keyboard_->dispatch(); });
    return synthesizer;
}

KWinEisKeySynthesizer::KWinEisKeySynthesizer(std::unique_ptr<EisKeyboard> keyboard)
    : keyboard_(std::move(keyboard)) {
    controlRelease_.setSingleShot(true);
    controlRelease_.setInterval(kModifierHold);
    QObject::connect(&controlRelease_, &QTimer::timeout, [this] { releaseControl(); });
}

KWinEisKeySynthesizer::~KWinEisKeySynthesizer() {
    if (controlRelease_.isActive()) {
        releaseControl();
    }
}

void KWinEisKeySynthesizer::releaseControl() {
    controlRelease_.stop();
    keyboard_->send({{KEY_LEFTCTRL, false}});
}

void KWinEisKeySynthesizer::postPaste() {
    if (controlRelease_.isActive()) {
        releaseControl();
    }
    // Ctrl is let go of a moment after V (ModifierHold.h).
    keyboard_->send({{KEY_LEFTCTRL, true}, {KEY_V, true}, {KEY_V, false}});
    controlRelease_.start();
}

}  // namespace tavelo::platform
