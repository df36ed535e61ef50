#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Log.h"

namespace tavelo::platform {

// Tavelo's own GNOME Shell extension, the shell-side half of the GNOME backend, over the session
// bus: it watches the clipboard, sends keys through the shell's virtual keyboard and holds the
// hot key, for the one Tavelo registered with it. Every call is asynchronous; calls made before
// the extension has accepted us wait for that answer.
class GnomeShell : public QObject {
    Q_OBJECT
public:
    // None when the extension is not enabled in this session. Registers at once.
    static std::unique_ptr<GnomeShell> connect(Log& log);

    // A new clipboard owner that is not ours: its number, for readText, and its MIME types.
    std::function<void(quint64 change, QStringList types)> clipboardChanged;
    std::function<void()> hotKeyPressed;

    // The text of clipboard change `change`, up to `maxBytes` and one byte more when it is
    // longer; none once the clipboard has changed again or no answer came within `timeLimit`.
    void readText(quint64 change, const QString& mimeType, uint maxBytes,
                  std::chrono::milliseconds timeLimit,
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

private slots:
    void changed(qulonglong change, const QStringList& types);
    void pressed();

private:
    explicit GnomeShell(Log& log) : log_(log) {}
    void registerClient();
    // Runs `call` once we are registered; never if the extension refused us.
    void whenRegistered(std::function<void()> call);

    Log& log_;
    enum class State { Waiting, Registered, Refused } state_ = State::Waiting;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace tavelo::platform
