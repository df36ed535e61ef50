// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/HistoryCommands.h"

#include <QCoreApplication>

#include "platform/posix/InstanceRequest.h"

namespace tavelo {
namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("HistoryCommands", text);
}

}  // namespace

using platform::InstanceChannel;
using Command = InstanceChannel::Request::Command;

// Failures answer false with a translated message for the user; the other outcomes answer with a
// default Answer or, for List, with the texts.
InstanceChannel::Answer carryOut(const InstanceChannel::Request& request, ClipboardStore& store,
                                 platform::LoginItem& loginItem, platform::Log& log) {
    switch (request.command) {
        case Command::ClearHistory:
            store.clear();
            return {};
        case Command::List:
            return {true, {}, store.items()};
        case Command::CopyEntry: {
            const auto& items = store.items();
            // Entries count from 1 and the list from 0: with three entries, 3 reads index 2, while
            // 0 and 4 are refused. The size is made signed so that a negative entry compares as
            // negative.
            if (request.entry < 1 || request.entry > std::int64_t(items.size())) {
                return {false, tr("El historial no tiene la entrada %1: tiene %2.")
                                   .arg(request.entry)
                                   .arg(items.size())
                                   .toStdString()};
            }
            // A copy, since the store reorders its list.
            store.copyToPasteboard(std::string(items[std::size_t(request.entry - 1)]));
            return {};
        }
        case Command::LoginOn:
        case Command::LoginOff: {
            const bool on = request.command == Command::LoginOn;
            // Asking for the state already in force succeeds without touching the login entry.
            if (loginItem.enabled() == on) {
                return {};
            }
            // Both calls return an error only when they fail. The log gets its raw text, the user
            // a translated sentence around it.
            if (const auto error = on ? loginItem.enable() : loginItem.disable()) {
                log.write("Login item error: " + *error);
                return {false, tr("No se pudo cambiar la entrada de inicio de sesión: %1")
                                   .arg(QString::fromStdString(*error))
                                   .toStdString()};
            }
            return {};
        }
        // Listed by name, with no default case, so that the compiler can warn when a new command
        // is left out here.
        case Command::TogglePanel:
        case Command::Quit:
            break;  // the running instance's own
    }
    return {false, tr("Orden desconocida.").toStdString()};
}

// The number only goes into the message; whether such an entry exists is not looked up.
InstanceChannel::Answer notRunningToCopy(std::int64_t entry) {
    return {false, tr("Tavelo no está en marcha: inicia Tavelo para volver a poner la entrada "
                      "%1 en el portapapeles.")
                       .arg(entry)
                       .toStdString()};
}

}  // namespace tavelo
