#include "platform/gnome/GnomeShell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>

namespace tavelo::platform {
namespace {

const QString kService = QStringLiteral("org.tavelo.Tavelo.Shell");
const QString kPath = QStringLiteral("/org/tavelo/Tavelo/Shell");
const QString kInterface = QStringLiteral("org.tavelo.Tavelo.Shell");

QDBusMessage method(const QString& name, const QList<QVariant>& arguments = {}) {
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, name);
    message.setArguments(arguments);
    return message;
}

// Makes the call and hands its reply, or the error that ended it, to `done` on the main loop.
void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done,
          int timeLimitMs = -1) {
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, timeLimitMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [watcher, done = std::move(done)] {
                         done(watcher->reply());
                         watcher->deleteLater();
                     });
}

}  // namespace

std::unique_ptr<GnomeShell> GnomeShell::connect(Log& log) {
    auto bus = QDBusConnection::sessionBus();
    // The bus itself answers this at once; it tells whether the extension is enabled.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kService).value()) {
        return nullptr;
    }
    std::unique_ptr<GnomeShell> shell(new GnomeShell(log));
    bus.connect(kService, kPath, kInterface, QStringLiteral("ClipboardChanged"), shell.get(),
                SLOT(changed(qulonglong, QStringList)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("HotKeyPressed"), shell.get(),
                SLOT(pressed()));
    shell->registerClient();
    return shell;
}

void GnomeShell::registerClient() {
    call(method(QStringLiteral("Register")), [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            state_ = State::Refused;
            waiting_.clear();
            log_.write("Tavelo's GNOME Shell extension did not accept this program (" +
                       reply.errorMessage().toStdString() +
                       "): copies are not recorded nor picks pasted");
            return;
        }
        state_ = State::Registered;
        for (auto& waiting : std::exchange(waiting_, {})) {
            waiting();
        }
    });
}

void GnomeShell::whenRegistered(std::function<void()> call) {
    if (state_ == State::Registered) {
        call();
    } else if (state_ == State::Waiting) {
        waiting_.push_back(std::move(call));
    }
}

void GnomeShell::changed(qulonglong change, const QStringList& types) {
    if (clipboardChanged) {
        clipboardChanged(change, types);
    }
}

void GnomeShell::pressed() {
    if (hotKeyPressed) {
        hotKeyPressed();
    }
}

void GnomeShell::readText(quint64 change, const QString& mimeType, uint maxBytes,
                          std::chrono::milliseconds timeLimit,
                          std::function<void(std::optional<QByteArray>)> done) {
    call(
        method(QStringLiteral("ReadText"),
               {QVariant::fromValue<qulonglong>(change), mimeType, QVariant::fromValue(maxBytes)}),
        [done = std::move(done)](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                done(std::nullopt);
                return;
            }
            done(reply.arguments().front().toByteArray());
        },
        static_cast<int>(timeLimit.count()));
}

void GnomeShell::setText(const QString& text) {
    whenRegistered(
        [text] { QDBusConnection::sessionBus().send(method(QStringLiteral("SetText"), {text})); });
}

void GnomeShell::clear() {
    whenRegistered([] { QDBusConnection::sessionBus().send(method(QStringLiteral("Clear"))); });
}

void GnomeShell::offerAsPrimary() {
    whenRegistered(
        [] { QDBusConnection::sessionBus().send(method(QStringLiteral("OfferAsPrimary"))); });
}

void GnomeShell::grabHotKey(const QString& accelerator, std::function<void(bool)> done) {
    whenRegistered([accelerator, done = std::move(done)] {
        call(method(QStringLiteral("GrabHotKey"), {accelerator}),
             [done](const QDBusMessage& reply) {
                 done(reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                      reply.arguments().front().toBool());
             });
    });
}

void GnomeShell::focusedWindow(std::function<void(QString, QString)> done) {
    whenRegistered([done = std::move(done)] {
        call(method(QStringLiteral("FocusedWindow")), [done](const QDBusMessage& reply) {
            const auto arguments = reply.arguments();
            if (reply.type() != QDBusMessage::ReplyMessage || arguments.size() != 2) {
                done({}, {});
                return;
            }
            done(arguments[0].toString(), arguments[1].toString());
        });
    });
}

void GnomeShell::pressKeys(const std::vector<uint>& keysyms) {
    QList<uint> list(keysyms.begin(), keysyms.end());
    whenRegistered([list] {
        QDBusConnection::sessionBus().send(
            method(QStringLiteral("PressKeys"), {QVariant::fromValue(list)}));
    });
}

}  // namespace tavelo::platform
