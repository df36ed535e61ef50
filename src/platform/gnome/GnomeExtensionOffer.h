// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>

#include "platform/Log.h"

namespace tavelo::platform {

// Tavelo's shell extension, as the shell names it.
inline constexpr char kTaveloExtensionUuid[] = "tavelo@tavelo.org";

// Where Tavelo's shell extension is installed but off, offers once to turn it on: a notification
// of the shell's with two choices. Yes turns it on through the shell's own extensions interface
// (or, where the shell has not loaded it yet, installed during this session, in the shell's
// list for its next start); no puts it on the shell's list of disabled extensions, after which
// nothing is offered again. Nothing is turned on without that choice, and nothing is kept in a
// file of Tavelo's. Every call is asynchronous.
class GnomeExtensionOffer : public QObject {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString body;           // the shell has loaded the extension: it works at once
        QString bodyNextLogin;  // it has not: from the next login on
        QString enable;
        QString decline;
    };
    // The user's choice, kept in the shell's settings (GnomeShortcutModule.h).
    struct Choices {
        std::function<bool()> declined;
        std::function<bool(bool enable)> choose;
    };

    GnomeExtensionOffer(Log& log, Texts texts, Choices choices);
    // Asks the shell about the extension, and offers if there is something to offer.
    void start();

private slots:
    void actionInvoked(uint id, const QString& action);

private:
    void offer(bool loaded);

    Log& log_;
    Texts texts_;
    Choices choices_;
    bool loaded_ = false;
    uint notification_ = 0;
};

}  // namespace tavelo::platform
