#include "platform/gnome/GnomeShellClipboard.h"

#include <algorithm>
#include <string_view>

#include "common/Utf8.h"
#include "platform/desktop/ClipboardMarkers.h"
#include "platform/desktop/CopySource.h"
#include "platform/desktop/TextForms.h"

namespace tavelo::platform {

GnomeShellClipboard::GnomeShellClipboard(GnomeShell& shell, Log& log, ClipboardLimits limits,
                                         std::string waylandDisplay, std::string xDisplay)
    : shell_(shell),
      log_(log),
      limits_(limits),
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
    nameSecretMarkers(types);
    // The shell names no process: a password tool's helper is told by the helpers that run now.
    // A secret is never brought into this process.
    if (!marksSecret(types) && concealedByItsSource()) {
        types.emplace_back(kConcealedType);
    }
    const TextForm* form = preferredTextForm(types);
    if (marksSecret(types) || form == nullptr) {
        contentReady(std::move(types), std::nullopt, std::nullopt);
        return;
    }
    const bool latin1 = form->latin1;
    const auto limit = static_cast<uint>(std::min<std::size_t>(limits_.maxTextBytes, 0xfffffffeu));
    shell_.readText(change, QString::fromUtf8(form->type.data(), form->type.size()), limit,
                    limits_.timeLimit,
                    [this, change, types = std::move(types), latin1](auto text) mutable {
                        fetched(change, std::move(types), latin1, std::move(text));
                    });
}

bool GnomeShellClipboard::concealedByItsSource() {
    const auto processes = ProcessTable::snapshot(needsDetails);
    bool concealed = false;
    std::set<pid_t> toolsHelpers;
    for (const auto& display :
         {CopyDisplay{"WAYLAND_DISPLAY", waylandDisplay_}, CopyDisplay{"DISPLAY", xDisplay_}}) {
        if (display.name.empty()) {
            continue;
        }
        concealed = concealed || helperOfGroupsRuns(processes, display, passwordToolHelpers_) ||
                    concealsCopy(copySource(processes, std::nullopt, display), log_);
        toolsHelpers.merge(passwordToolHelperGroups(processes, display));
    }
    // The groups of a tool's helpers are remembered for as long as one of them runs.
    std::erase_if(passwordToolHelpers_, [&](pid_t group) {
        return !helperOfGroupsRuns(processes, {"WAYLAND_DISPLAY", waylandDisplay_}, {group}) &&
               !helperOfGroupsRuns(processes, {"DISPLAY", xDisplay_}, {group});
    });
    passwordToolHelpers_.merge(toolsHelpers);
    return concealed;
}

void GnomeShellClipboard::fetched(quint64 change, std::vector<std::string> types, bool latin1,
                                  std::optional<QByteArray> text) {
    if (change != latestChange_) {
        return;  // a newer owner's fetch has taken its place
    }
    if (!text) {
        contentReady(std::move(types), std::nullopt, std::nullopt);
        return;
    }
    if (static_cast<std::size_t>(text->size()) > limits_.maxTextBytes) {
        contentReady(std::move(types), std::nullopt, static_cast<std::size_t>(text->size()));
        return;
    }
    std::string bytes(text->constData(), static_cast<std::size_t>(text->size()));
    std::string valid = latin1 ? latin1ToUtf8(bytes) : toValidUtf8(bytes);
    const std::size_t size = valid.size();
    contentReady(std::move(types), std::move(valid), size);
}

void GnomeShellClipboard::contentReady(std::vector<std::string> types,
                                       std::optional<std::string> text,
                                       std::optional<std::size_t> size) {
    types_ = std::move(types);
    text_ = std::move(text);
    textSize_ = size;
    ++changeCount_;
    if (changed_) {
        changed_();
    }
}

void GnomeShellClipboard::clearContents() {
    ++latestChange_;  // an answer still on its way is for content that is gone
    types_.reset();
    text_.reset();
    textSize_.reset();
    ++changeCount_;
    shell_.clear();
}

void GnomeShellClipboard::setPlainText(const std::string& text) {
    ++latestChange_;
    types_ = std::vector<std::string>{"text/plain;charset=utf-8"};
    text_ = text;
    textSize_ = text.size();
    ++changeCount_;
    shell_.setText(QString::fromStdString(text));
}

}  // namespace tavelo::platform
