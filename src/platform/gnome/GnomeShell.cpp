// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeShell.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/gnome/ShellInterface.h"
#include "platform/qt/QtBus.h"
#include "platform/qt/RetireNotifier.h"

namespace tavelo::platform {
namespace {

// Talks to the shell extension over the session bus and follows whether it serves this program.
// Most requests pass through whenRegistered(), which runs, queues or drops them by `state_`; the
// answer in registerClient() sets that state and empties the queue. The hot key and the menu are
// also remembered, so that extensionStarted() can ask for them again. Texts take another way:
// readText() hands the shell one end of a socket pair, and the notifier, the silence timer and the
// bus reply all end the read in finishRead().
const QString kService = QString::fromLatin1(GnomeShell::kServiceName);
const QString kPath = QStringLiteral("/org/tavelo/Tavelo/Shell");

}  // namespace

// The order of the fields is the structure's layout on the bus: it must stay the same in
// operator>> and in what the extension reads.
QDBusArgument& operator<<(QDBusArgument& argument, const ShellMenuEntry& entry) {
    argument.beginStructure();
    argument << entry.label << entry.enabled << entry.checkable << entry.checked;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShellMenuEntry& entry) {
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
    // QtDBus can only send types it knows, so both are registered before any SetMenu call.
    qDBusRegisterMetaType<MenuEntry>();
    qDBusRegisterMetaType<QList<MenuEntry>>();
    std::unique_ptr<GnomeShell> shell(new GnomeShell(log));
    // The answer comes later: the shell is returned while still waiting, and a refusal reaches the
    // caller through `refused`.
    shell->registerClient();
    return shell;
}

GnomeShell::GnomeShell(Log& log)
    : log_(log),
      extension_(std::make_unique<ShellInterface>(kService, kPath, QDBusConnection::sessionBus())),
      watcher_(
          kService, QDBusConnection::sessionBus(),
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration) {
    // The callbacks are looked up at each signal, so they may be set, replaced or left empty after
    // construction.
    QObject::connect(extension_.get(), &ShellInterface::ClipboardChanged, this,
                     [this](qulonglong change, const QStringList& types) {
                         if (clipboardChanged) {
                             clipboardChanged(change, types);
                         }
                     });
    QObject::connect(extension_.get(), &ShellInterface::HotKeyPressed, this, [this] {
        if (hotKeyPressed) {
            hotKeyPressed();
        }
    });
    QObject::connect(extension_.get(), &ShellInterface::MenuActivated, this, [this](uint index) {
        if (menuActivated) {
            menuActivated(index);
        }
    });
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this,
                     &GnomeShell::extensionStarted);
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                     &GnomeShell::extensionStopped);
}

// Reads still under way end here without their `done` being called. Each notifier goes before its
// descriptor is closed, as it must not watch a number the system may give to another file.
GnomeShell::~GnomeShell() {
    for (auto& read : reads_) {
        retire(read->readable);
        ::close(read->fd);
    }
}

void GnomeShell::extensionStarted() {
    // Set before the hot key and the menu are asked for again: they then queue behind the
    // registration, where in the Gone state they would be dropped.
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
    // Queued requests were meant for the extension that went away; only the hot key and the menu
    // are asked for again.
    waiting_.clear();
}

void GnomeShell::registerClient() {
    whenAnswered(extension_->Register(), this, [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // The exchange gives the old value: false at the first refusal, which is told, and
            // true at one after a restart, which is not.
            const bool first = !std::exchange(wasRefused_, true);
            state_ = State::Refused;
            waiting_.clear();
            if (first && refused) {
                refused(reply.errorMessage().toStdString());
            }
            return;
        }
        state_ = State::Registered;
        // The queue is taken out of the member first, so a request that calls whenRegistered()
        // again does not change the list being walked; with the state already set, it runs at
        // once.
        for (auto& waiting : std::exchange(waiting_, {})) {
            waiting();
        }
    });
}

// When the extension is gone or has refused us, the request is dropped, and so a `done` held in it
// is not called.
void GnomeShell::whenRegistered(std::function<void()> call) {
    if (state_ == State::Registered) {
        call();
    } else if (state_ == State::Waiting) {
        waiting_.push_back(std::move(call));
    }
}

void GnomeShell::setMenu(std::vector<MenuEntry> entries) {
    menu_ = std::move(entries);
    setMenuNow();
}

void GnomeShell::setMenuNow() {
    // The menu is read when the request runs, not when it is queued: of two menus set while
    // waiting, both requests send the later one.
    whenRegistered([this] { extension_->SetMenu(QList<MenuEntry>(menu_->begin(), menu_->end())); });
}

// Ends at whichever comes first: more than `maxBytes`, a silence, or the shell's answer. It does
// not wait for registration, and where no socket pair can be made, `done` is called before this
// returns. Our end does not block, as drain() reads until nothing is left.
void GnomeShell::readText(quint64 change, const QString& mimeType, std::size_t maxBytes,
                          std::chrono::milliseconds silence,
                          std::function<void(std::optional<QByteArray>)> done) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        done(std::nullopt);
        return;
    }
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ::shutdown(ends[0], SHUT_WR);
    // The bus reply may come after the read is destroyed, so its handler looks the read up by this
    // number. The notifier's and the timer's handlers can hold a reference, as they go with the
    // read.
    const std::uint64_t serial = ++readsStarted_;
    TextRead& read = *reads_.emplace_back(std::make_unique<TextRead>());
    read.serial = serial;
    read.fd = ends[0];
    read.maxBytes = maxBytes;
    read.done = std::move(done);
    read.readable = std::make_unique<QSocketNotifier>(read.fd, QSocketNotifier::Read);
    QObject::connect(read.readable.get(), &QSocketNotifier::activated, this, [this, &read] {
        // Only new bytes restart the timer. The stream's end does not finish the read here: the
        // shell's reply does.
        const auto before = read.bytes.size();
        if (drain(read)) {
            finishRead(read, std::move(read.bytes));
        } else if (read.bytes.size() != before) {
            read.silence.start();
        }
    });
    read.silence.setSingleShot(true);
    read.silence.setInterval(silence);
    QObject::connect(&read.silence, &QTimer::timeout, this,
                     [this, &read] { finishRead(read, std::nullopt); });
    read.silence.start();
    // Our copies of the shell's end must all be closed, or our end would not see the stream end
    // when the shell closes its own.
    const QDBusUnixFileDescriptor output(ends[1]);  // the call takes a copy of its own
    ::close(ends[1]);
    // The shell gives a read up after its own time limit, and answers then.
    const auto call = extension_->ReadText(change, mimeType, output);
    // The shell answers once it has written the whole text and closed its end: what has not
    // been read yet is waiting in the socket. A read given up has ended already, and the shell's
    // answer is of no interest.
    whenAnswered(call, this, [this, serial](const QDBusMessage& reply) {
        const auto read = std::find_if(reads_.begin(), reads_.end(), [serial](const auto& each) {
            return each->serial == serial;
        });
        if (read == reads_.end()) {
            return;
        }
        if (reply.type() != QDBusMessage::ReplyMessage) {
            finishRead(**read, std::nullopt);
            return;
        }
        // The result can be ignored: a text over the limit is already cut to one byte more than
        // it, which `done` can tell by the size.
        drain(**read);
        finishRead(**read, std::move((*read)->bytes));
    });
}

bool GnomeShell::drain(TextRead& read) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(read.fd, buffer, sizeof buffer);
        if (count > 0) {
            read.bytes.append(buffer, count);
            // With a limit of 10, 8 bytes held and 5 more make 13, which are cut to 11; exactly 10
            // pass as a whole text.
            if (static_cast<std::size_t>(read.bytes.size()) > read.maxBytes) {
                read.bytes.truncate(static_cast<qsizetype>(read.maxBytes) + 1);
                return true;
            }
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // A closed stream stays readable, so without this the notifier would fire again and
            // again. EAGAIN only means that nothing more has come yet.
            if (count == 0 || errno != EAGAIN) {
                retire(read.readable);
            }
            return false;
        }
    }
}

void GnomeShell::finishRead(TextRead& read, std::optional<QByteArray> text) {
    retire(read.readable);
    ::close(read.fd);
    // `done` is moved out and called last: the next line destroys the read, and `done` may start
    // another one at once, as the clipboard's does.
    auto done = std::move(read.done);
    reads_.remove_if([&read](const auto& each) { return each.get() == &read; });
    done(std::move(text));
}

void GnomeShell::setText(const QString& text) {
    whenRegistered([this, text] { extension_->SetText(text); });
}

void GnomeShell::clear() {
    whenRegistered([this] { extension_->Clear(); });
}

void GnomeShell::offerAsPrimary() {
    whenRegistered([this] { extension_->OfferAsPrimary(); });
}

void GnomeShell::grabHotKey(const QString& accelerator, std::function<void(bool)> done) {
    hotKey_ = accelerator;
    // Kept for as long as the hot key is: it is told again each time the extension comes back, so
    // it must not be empty nor count on a single call.
    hotKeyGrabbed_ = std::move(done);
    grabHotKeyNow();
}

void GnomeShell::grabHotKeyNow() {
    whenRegistered([this] {
        whenAnswered(extension_->GrabHotKey(hotKey_), this, [this](const QDBusMessage& reply) {
            hotKeyGrabbed_(reply.type() == QDBusMessage::ReplyMessage &&
                           !reply.arguments().isEmpty() && reply.arguments().front().toBool());
        });
    });
}

void GnomeShell::focusedWindow(std::function<void(QString, QString)> done) {
    whenRegistered([this, done = std::move(done)] {
        whenAnswered(extension_->FocusedWindow(), this, [done](const QDBusMessage& reply) {
            const auto arguments = reply.arguments();
            // An error or an answer of another shape gives two empty names.
            if (reply.type() != QDBusMessage::ReplyMessage || arguments.size() != 2) {
                done({}, {});
                return;
            }
            done(arguments[0].toString(), arguments[1].toString());
        });
    });
}

void GnomeShell::pressKeys(const std::vector<uint>& keysyms) {
    // A copy, since the request may run after the caller's keys are gone.
    QList<uint> list(keysyms.begin(), keysyms.end());
    whenRegistered([this, list] { extension_->PressKeys(list); });
}

}  // namespace tavelo::platform
