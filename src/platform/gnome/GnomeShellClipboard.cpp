// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeShellClipboard.h"

#include <string_view>

#include "common/Utf8.h"
#include "platform/programs/CopySource.h"
#include "platform/programs/TextForms.h"

namespace tavelo::platform {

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
        othersContentReady(judge_.settle(ruling, std::nullopt), std::move(types), std::nullopt);
        return;
    }
    const bool latin1 = form->latin1;
    shell_.readText(change, QString::fromUtf8(form->type.data(), form->type.size()),
                    limits_.maxTextBytes, limits_.timeLimit,
                    [this, change, types = std::move(types), latin1, ruling](auto text) mutable {
                        fetched(change, std::move(types), latin1, ruling, std::move(text));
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
        if (source == CopySource::Ordinary) {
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

void GnomeShellClipboard::fetched(quint64 change, std::vector<std::string> types, bool latin1,
                                  const CopyJudge::Ruling& ruling, std::optional<QByteArray> text) {
    if (change != latestChange_) {
        return;  // a newer owner's fetch has taken its place
    }
    if (!text) {
        othersContentReady(judge_.settle(ruling, std::nullopt), std::move(types), std::nullopt);
        return;
    }
    if (static_cast<std::size_t>(text->size()) > limits_.maxTextBytes) {
        othersContentReady(judge_.settle(ruling, std::nullopt), std::move(types), std::nullopt,
                           static_cast<std::size_t>(text->size()));
        return;
    }
    std::string bytes(text->constData(), static_cast<std::size_t>(text->size()));
    std::optional<std::string> read = latin1 ? latin1ToUtf8(bytes) : toValidUtf8(std::move(bytes));
    const CopyVerdict verdict = judge_.settle(ruling, read);
    if (verdict != CopyVerdict::Recordable) {
        read.reset();
    }
    othersContentReady(verdict, std::move(types), std::move(read));
}

void GnomeShellClipboard::clearContents() {
    ++latestChange_;  // an answer still on its way is for content that is gone
    ownContentCleared();
    shell_.clear();
}

void GnomeShellClipboard::setPlainText(const std::string& text) {
    ++latestChange_;
    judge_.wrote(text);
    ownContent({"text/plain;charset=utf-8"}, text);
    shell_.setText(QString::fromStdString(text));
}

}  // namespace tavelo::platform
