// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/gnome/ShellMenuEntry.h"

class ShellInterface;

namespace tavelo::platform {

// Tavelo's own GNOME Shell extension, the shell-side half of the GNOME backend, over the session
// bus: it watches the clipboard, sends keys through the shell's virtual keyboard and holds the
// hot key, for the one Tavelo registered with it. Every call is asynchronous; calls made before
// the extension has accepted us wait for that answer. The shell turns its extensions off while
// the screen is locked and on again after: each time the extension comes back, we register
// again and it binds our hot key again.
class GnomeShell : public QObject {
    Q_OBJECT
public:
    // The bus name the extension serves under while it is on.
    static constexpr char kServiceName[] = "org.tavelo.Tavelo.Shell";

    // None when the extension is not enabled in this session. Registers at once.
    static std::unique_ptr<GnomeShell> connect(Log& log);
    ~GnomeShell() override;

    // A new clipboard owner that is not ours: its number, for readText, and its MIME types.
    std::function<void(quint64 change, QStringList types)> clipboardChanged;
    std::function<void()> hotKeyPressed;
    // The index of the top-bar menu's entry the user chose.
    std::function<void(std::size_t index)> menuActivated;
    // The extension would not serve this program, with its reason (a Tavelo installed elsewhere
    // than the one it serves); told once.
    std::function<void(const std::string& why)> refused;

    // The text of clipboard change `change`, up to `maxBytes` and one byte more when it is
    // longer (the rest is left unwritten); none once the clipboard has changed again, or the
    // owner was silent for `silence` (before its first byte or between two). The shell writes it
    // into a socket of ours: a text held for a method's reply would stay in the shell's memory
    // until its JavaScript collects garbage.
    void readText(quint64 change, const QString& mimeType, std::size_t maxBytes,
                  std::chrono::milliseconds silence,
                  std::function<void(std::optional<QByteArray>)> done);
    void setText(const QString& text);
    void clear();
    // What we last set, as the primary selection too.
    void offerAsPrimary();
    // `done` is told whether the shell bound the keys to us.
    void grabHotKey(const QString& accelerator, std::function<void(bool)> done);
    // The focused window's WM_CLASS instance and class (or app ids), for the paste key.
    void focusedWindow(std::function<void(QString instance, QString windowClass)> done);
    // Presses the keys in order and releases them in reverse.
    void pressKeys(const std::vector<uint>& keysyms);

    using MenuEntry = ShellMenuEntry;
    // Tavelo's menu in the top bar, shown anew with these entries (again whenever the extension
    // comes back).
    void setMenu(std::vector<MenuEntry> entries);

private:
    // A text the shell writes into our end of a socket pair, read as it comes.
    struct TextRead {
        std::uint64_t serial;  // tells the answer to this read from one to a read gone since
        int fd;
        std::size_t maxBytes;
        std::function<void(std::optional<QByteArray>)> done;
        std::unique_ptr<QSocketNotifier> readable;
        QByteArray bytes;
        QTimer silence;  // restarted as bytes come
    };

    explicit GnomeShell(Log& log);
    void extensionStarted();
    void extensionStopped();
    // Reads what has come; stops watching once the shell's end is closed. True once more than
    // the read's `maxBytes` came: the rest is not read.
    bool drain(TextRead& read);
    void finishRead(TextRead& read, std::optional<QByteArray> text);
    void registerClient();
    void grabHotKeyNow();
    void setMenuNow();
    // Runs `call` once we are registered; never if the extension refused us.
    void whenRegistered(std::function<void()> call);

    Log& log_;
    std::unique_ptr<ShellInterface> extension_;
    std::list<std::unique_ptr<TextRead>> reads_;
    std::uint64_t readsStarted_ = 0;
    enum class State { Waiting, Registered, Refused, Gone } state_ = State::Waiting;
    bool wasRefused_ = false;  // a refusal is told once, whatever the extension's restarts
    std::vector<std::function<void()>> waiting_;
    QDBusServiceWatcher watcher_;
    QString hotKey_;  // the accelerator the shell is to bind, once asked for
    std::function<void(bool)> hotKeyGrabbed_;
    std::optional<std::vector<MenuEntry>> menu_;
};

}  // namespace tavelo::platform
