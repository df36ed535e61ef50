// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeShellClipboard.h"

#include <string_view>

#include "common/Utf8.h"
#include "platform/programs/CopySource.h"
#include "platform/programs/TextForms.h"

namespace tavelo::platform {

// Follows what other programs copy, as the shell extension reports it, and puts this program's own
// texts on the clipboard. A change signalled by the shell goes to ownerChanged(), which judges it
// by its types and the running processes; only one that may be recorded and has a text form goes
// on through readText() to fetched(), which decodes it. Others' content is handed on through
// othersContentReady(), with or without text. `latestChange_` ties the steps together: an answer
// for any other change is dropped.
GnomeShellClipboard::GnomeShellClipboard(GnomeShell& shell, Log& log, ClipboardLimits limits,
                                         std::string waylandDisplay, std::string xDisplay)
    : shell_(shell),
      log_(log),
      limits_(limits),
      judge_(log),
      waylandDisplay_(std::move(waylandDisplay)),
      xDisplay_(std::move(xDisplay)) {
    shell_.clipboardChanged = [this](quint64 change, const QStringList& types) {
        std::vector<std::string> names;
        for (const auto& type : types) {
            names.push_back(type.toStdString());
        }
        ownerChanged(change, std::move(names));
    };
}

void GnomeShellClipboard::ownerChanged(quint64 change, std::vector<std::string> types) {
    // Set before anything else, so that a fetch still on its way for the previous owner finds
    // itself outdated.
    latestChange_ = change;
    if (types.empty()) {
        // The owner went away: the clipboard is empty now, and a keeper may offer it again.
        judge_.ownerWent();
        othersContentReady(CopyVerdict::Recordable, std::move(types), std::nullopt);
        return;
    }
    // The shell names no process: a password tool's helper is told by the helpers that run now.
    // A secret is never brought into this process.
    const auto ruling = judge_.judge(types, [this] { return sourceOfCopy(); });
    const TextForm* form = preferredTextForm(types);
    if (ruling.verdict != CopyVerdict::Recordable || form == nullptr) {
        // A copy that is not fetched is still handed on, with its types and verdict but no text.
        othersContentReady(judge_.settle(ruling, std::nullopt), std::move(types), std::nullopt);
        return;
    }
    readText({change, std::move(types), form, ruling});
}

void GnomeShellClipboard::readText(Read read) {
    // Both values are taken out first: `read` is moved into the handler within the same call, and
    // the order in which arguments are evaluated is not fixed.
    const auto type = QString::fromUtf8(read.form->type.data(), read.form->type.size());
    const quint64 change = read.change;
    shell_.readText(change, type, limits_.maxTextBytes, limits_.timeLimit,
                    [this, read = std::move(read)](auto text) mutable {
                        // No text, whether from an error or a silence, is asked for again while
                        // the change is still the latest, up to `kMostAsks`. An empty text is an
                        // answer and is not asked for again.
                        if (!text && read.change == latestChange_ && read.asks < kMostAsks) {
                            ++read.asks;
                            readText(std::move(read));
                            return;
                        }
                        fetched(std::move(read), std::move(text));
                    });
}

CopySource GnomeShellClipboard::sourceOfCopy() {
    const auto& processes = processes_.look();
    CopySource source = CopySource::Ordinary;
    std::set<pid_t> toolsHelpers;
    for (const auto& display :
         {CopyDisplay{"WAYLAND_DISPLAY", waylandDisplay_}, CopyDisplay{"DISPLAY", xDisplay_}}) {
        if (display.name.empty()) {
            continue;
        }
        // The first display with a finding decides, Wayland before X; the loop still goes on, to
        // collect the helpers of both.
        if (source == CopySource::Ordinary) {
            // A group remembered from an earlier copy counts as a password tool's without asking
            // copySource().
            source = helperOfGroupsRuns(processes, display, passwordToolHelpers_)
                         ? CopySource::PasswordTool
                         : copySource(processes, std::nullopt, display);
        }
        toolsHelpers.merge(passwordToolHelperGroups(processes, display));
    }
    // The groups of a tool's helpers are remembered for as long as one of them runs.
    std::erase_if(passwordToolHelpers_, [&](pid_t group) {
        return !helperOfGroupsRuns(processes, {"WAYLAND_DISPLAY", waylandDisplay_}, {group}) &&
               !helperOfGroupsRuns(processes, {"DISPLAY", xDisplay_}, {group});
    });
    passwordToolHelpers_.merge(toolsHelpers);
    return source;
}

void GnomeShellClipboard::fetched(Read read, std::optional<QByteArray> text) {
    if (read.change != latestChange_) {
        return;  // a newer owner's fetch has taken its place
    }
    if (!text) {
        othersContentReady(judge_.settle(read.ruling, std::nullopt), std::move(read.types),
                           std::nullopt);
        return;
    }
    // The size handed on is a lower bound, as the read stops one byte past the limit: with a limit
    // of 100, a text of 250 bytes is reported as 101.
    if (static_cast<std::size_t>(text->size()) > limits_.maxTextBytes) {
        othersContentReady(judge_.settle(read.ruling, std::nullopt), std::move(read.types),
                           std::nullopt, static_cast<std::size_t>(text->size()));
        return;
    }
    // Only this exact size is in doubt; a text one byte shorter or longer goes on.
    if (static_cast<std::size_t>(text->size()) == kShellPipeHolds) {
        log_.write(
            "A copied text of exactly 64 KiB was not recorded: it may be only the part of a "
            "larger one that its program wrote into GNOME Shell's pipe");
        othersContentReady(judge_.settle(read.ruling, std::nullopt), std::move(read.types),
                           std::nullopt);
        return;
    }
    std::string bytes(text->constData(), static_cast<std::size_t>(text->size()));
    std::optional<std::string> decoded =
        read.form->latin1 ? latin1ToUtf8(bytes) : toValidUtf8(std::move(bytes));
    // Judged a second time, now with the text itself; if that changes the verdict, the text is
    // dropped here and only the types go on.
    const CopyVerdict verdict = judge_.settle(read.ruling, decoded);
    if (verdict != CopyVerdict::Recordable) {
        decoded.reset();
    }
    othersContentReady(verdict, std::move(read.types), std::move(decoded));
}

void GnomeShellClipboard::clearContents() {
    ++latestChange_;  // an answer still on its way is for content that is gone
    ownContentCleared();
    shell_.clear();
}

void GnomeShellClipboard::setPlainText(const std::string& text) {
    // The new number matches no read under way, so a late text of the previous owner is neither
    // asked for again nor handed on over ours. The next ownerChanged() sets the shell's number
    // again.
    ++latestChange_;
    judge_.wrote(text);
    // Taken as the current content at once, without waiting for the shell, which does not signal
    // our own copies.
    ownContent({"text/plain;charset=utf-8"}, text);
    shell_.setText(QString::fromStdString(text));
}

}  // namespace tavelo::platform
