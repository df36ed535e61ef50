// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandClient.h"

#include <QCoreApplication>
#include <cstdio>

#include "cli/HistoryCommands.h"
#include "launcher/Listing.h"
#include "platform/NullServices.h"
#include "platform/file/FileDefaultsStore.h"
#include "platform/posix/InstanceRequest.h"
#include "platform/posix/SystemLog.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/xdg/XdgAutostart.h"

namespace tavelo {
namespace {

using platform::InstanceChannel;
using Command = InstanceChannel::Request::Command;

// Carries out one command-line request and turns its outcome into an exit code. runCommand first
// offers the request to a running instance through its socket, and answerHere does the work in
// this process only when nobody listens there. Both routes end in the same kind of answer, so
// refusals and listings are handled once, after the switch. Messages go to stderr, which keeps
// stdout for the listing.
QString tr(const char* text) {
    return QCoreApplication::translate("CommandLine", text);
}

void complain(const QString& what) {
    std::fprintf(stderr, "tavelo: %s\n", what.toUtf8().constData());
}

// The request carried out here, for want of a running Tavelo.
InstanceChannel::Answer answerHere(const InstanceChannel::Request& request,
                                   std::size_t maxEntryBytes, std::int64_t maxItems) {
    // Settled before the store is created, so these two commands never open the saved history.
    switch (request.command) {
        case Command::Quit:
            return {};  // none runs: there is nothing to quit
        case Command::CopyEntry:
            return notRunningToCopy(request.entry);
        default:
            break;
    }
    platform::SystemLog log;
    const auto defaults = platform::FileDefaultsStore::forUser(log);
    const auto loginItem = platform::XdgAutostart::forUser();
    platform::NoClipboard clipboard;
    platform::QtMainLoop mainLoop;
    // Declared after everything it is given, so it is released before them on return.
    const auto store =
        ClipboardStore::create(clipboard, *defaults, mainLoop, log, maxItems, maxEntryBytes);
    return carryOut(request, *store, *loginItem, log);
}

}  // namespace

int runCommand(const CommandLine& line, std::size_t maxEntryBytes, std::int64_t maxItems) {
    const auto socket = platform::instanceSocket(platform::sessionInstanceFolders());
    const auto reply = socket ? platform::handOver(*socket, line.request) : platform::Reply{};
    InstanceChannel::Answer answer;
    switch (reply.handover) {
        case platform::Handover::Answered:
            answer = reply.answer;
            break;
        // No fallback to answerHere: the running instance may still be using the same saved
        // history.
        case platform::Handover::NoAnswer:
            complain(tr("Tavelo está en marcha pero no responde."));
            return kExitNotDone;
        case platform::Handover::NobodyListens:
            answer = answerHere(line.request, maxEntryBytes, maxItems);
            break;
    }
    if (!answer.done) {
        std::fprintf(stderr, "tavelo: %s\n", answer.body.c_str());
        return kExitNotDone;
    }
    // The entries are string views into the answer, which must outlive the listing. An empty saved
    // history also takes the decoding branch.
    if (line.request.command == Command::List) {
        // The running Tavelo's answer, or the saved history read here.
        const auto entries = answer.entries.empty()
                                 ? platform::decodeEntries(answer.body)
                                 : std::optional(std::vector<std::string_view>(
                                       answer.entries.begin(), answer.entries.end()));
        // Empty only when decoding failed; a list with no entries still passes.
        if (!entries) {
            complain(tr("Tavelo respondió con un historial ilegible."));
            return kExitNotDone;
        }
        if (!writeListing(stdout, *entries, line.nulSeparated)) {
            return kExitNotDone;  // the reader went away
        }
    }
    return kExitDone;
}

}  // namespace tavelo
