// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeShell.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QList>
#include <utility>

#include "platform/qt/QtBus.h"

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

}  // namespace

// The menu's entries on the bus: (label, enabled, checkable, checked).
QDBusArgument& operator<<(QDBusArgument& argument, const GnomeShell::MenuEntry& entry) {
    argument.beginStructure();
    argument << entry.label << entry.enabled << entry.checkable << entry.checked;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, GnomeShell::MenuEntry& entry) {
    argument.beginStructure();
    argument >> entry.label >> entry.enabled >> entry.checkable >> entry.checked;
    argument.endStructure();
    return argument;
}

std::unique_ptr<GnomeShell> GnomeShell::connect(Log& log) {
    auto bus = QDBusConnection::sessionBus();
    // The bus itself answers this at once; it tells whether the extension is enabled.
    if (!serviceRuns(bus, kService)) {
        return nullptr;
    }
    qDBusRegisterMetaType<MenuEntry>();
    qDBusRegisterMetaType<QList<MenuEntry>>();
    std::unique_ptr<GnomeShell> shell(new GnomeShell(log));
    shell->registerClient();
    return shell;
}

GnomeShell::GnomeShell(Log& log)
    : log_(log),
      watcher_(
          kService, QDBusConnection::sessionBus(),
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration) {
    auto bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ClipboardChanged"), this,
                SLOT(changed(qulonglong, QStringList)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("HotKeyPressed"), this,
                SLOT(pressed()));
    bus.connect(kService, kPath, kInterface, QStringLiteral("MenuActivated"), this,
                SLOT(menuChosen(uint)));
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this,
                     &GnomeShell::extensionStarted);
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                     &GnomeShell::extensionStopped);
}

void GnomeShell::call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done,
                      int timeLimitMs) {
    callThen(QDBusConnection::sessionBus(), message, this, std::move(done), timeLimitMs);
}

void GnomeShell::extensionStarted() {
    state_ = State::Waiting;
    registerClient();
    if (!hotKey_.isEmpty()) {
        grabHotKeyNow();
    }
    if (menu_) {
        setMenuNow();
    }
}

void GnomeShell::extensionStopped() {
    // Until it is back, nothing we ask can be done; what we set was the shell's to keep.
    state_ = State::Gone;
    waiting_.clear();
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

void GnomeShell::menuChosen(uint index) {
    if (menuActivated) {
        menuActivated(index);
    }
}

void GnomeShell::setMenu(std::vector<MenuEntry> entries) {
    menu_ = std::move(entries);
    setMenuNow();
}

void GnomeShell::setMenuNow() {
    whenRegistered([this] {
        const QList<MenuEntry> entries(menu_->begin(), menu_->end());
        QDBusConnection::sessionBus().send(
            method(QStringLiteral("SetMenu"), {QVariant::fromValue(entries)}));
    });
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
    hotKey_ = accelerator;
    hotKeyGrabbed_ = std::move(done);
    grabHotKeyNow();
}

void GnomeShell::grabHotKeyNow() {
    whenRegistered([this] {
        call(method(QStringLiteral("GrabHotKey"), {hotKey_}), [this](const QDBusMessage& reply) {
            hotKeyGrabbed_(reply.type() == QDBusMessage::ReplyMessage &&
                           !reply.arguments().isEmpty() && reply.arguments().front().toBool());
        });
    });
}

void GnomeShell::focusedWindow(std::function<void(QString, QString)> done) {
    whenRegistered([this, done = std::move(done)] {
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
