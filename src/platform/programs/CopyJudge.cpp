// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/CopyJudge.h"

#include <algorithm>
#include <string_view>

namespace tavelo::platform {
namespace {

constexpr std::string_view kPasswordManagerHint = "x-kde-passwordManagerHint";
// What Klipper offers when it puts its newest entry back on a clipboard its owner left empty.
constexpr std::string_view kKeeperRestore = "application/x-kde-onlyReplaceEmpty";

bool has(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// What a compositor offers of a text it kept: one MIME type (X11's names of text forms and the
// selection's own targets beside it are none). Programs offer several.
bool offersKeptText(const std::vector<std::string>& types) {
    return std::count_if(types.begin(), types.end(), [](const std::string& type) {
               return type.find('/') != std::string::npos;
           }) == 1;
}

std::size_t hashOf(const std::string& text) {
    return std::hash<std::string_view>{}(text);
}

}  // namespace

CopyJudge::CopyJudge(Log& log, std::function<Clock::time_point()> now)
    : log_(log), now_(std::move(now)) {}

CopyJudge::Ruling CopyJudge::judge(const std::vector<std::string>& types,
                                   const std::function<CopySource()>& sourceOf,
                                   CopyOfferer offerer) {
    const bool afterOwnerWent = ownerWentAt_ && now_() - *ownerWentAt_ <= kKeeperTakeover;
    ownerWentAt_.reset();
    if (has(types, kKeeperRestore)) {
        return {CopyVerdict::Repeated};
    }
    if (marksSecret(types) || has(types, kPasswordManagerHint)) {
        return {CopyVerdict::Marked};
    }
    if (afterOwnerWent && offerer.keeper) {
        return {CopyVerdict::Repeated};
    }
    // What the compositor kept of a copy kept out is not read, whatever the helpers that run now;
    // one that looks so may still be a new copy (keepassxc-cli's helper offers one type too).
    const bool keptText = offerer.compositor && offersKeptText(types);
    if (keptText && !last_.recordable) {
        return {CopyVerdict::Repeated};
    }
    const CopySource source = sourceOf();
    if (source == CopySource::Unknown) {
        log_.write(
            "A copy was not recorded: the program that made it could not be told apart from a "
            "password tool");
        return {CopyVerdict::UnknownSource};
    }
    if (source == CopySource::PasswordTool) {
        return {CopyVerdict::PasswordTool};
    }
    return {CopyVerdict::Recordable, afterOwnerWent || offerer.clipboardManager || keptText};
}

CopyVerdict CopyJudge::settle(const Ruling& ruling, const std::optional<std::string>& text) {
    if (ruling.verdict == CopyVerdict::Repeated) {
        return ruling.verdict;  // the earlier content stays the one to repeat
    }
    if (ruling.verdict != CopyVerdict::Recordable) {
        last_ = {};
        return ruling.verdict;
    }
    const auto hash = text ? std::optional(hashOf(*text)) : std::nullopt;
    if (ruling.mayRepeat && hash && hash == last_.textHash) {
        return CopyVerdict::Repeated;
    }
    last_ = {true, hash};
    return CopyVerdict::Recordable;
}

void CopyJudge::ownerWent() {
    ownerWentAt_ = now_();
}

void CopyJudge::wrote(const std::string& text) {
    ownerWentAt_.reset();
    last_ = {true, hashOf(text)};
}

}  // namespace tavelo::platform
