// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Log.h"
#include "platform/programs/CopySource.h"

namespace tavelo::platform {

// Who offers a copy, where the clipboard can tell.
struct CopyOfferer {
    bool keeper = false;            // a clipboard keeper's program (isClipboardKeeper)
    bool clipboardManager = false;  // X11's clipboard manager, which takes over what a program
                                    // leaving hands it
    bool compositor = false;        // the compositor, for a Wayland program or for itself
};

// The one place that decides whether another program's copy may be brought into this process and
// recorded. Every clipboard backend keeps one and asks it with what it read of each new offer
// before its text: the types, and, only where they leave it open, the copy's source.
//
// Kept out: content whose types mark it secret or short-lived (KDE's password manager hint counts
// as the concealed type, whatever its content says); a copy that a password tool marking nothing
// made, or that cannot be told apart from one (the log then says so, never what it holds); and a
// clipboard keeper's offer of what the clipboard held before. When an owner goes, a keeper (KDE's
// Klipper, Parcellite; Xfce's clipman as the clipboard manager a leaving program hands its
// content to) takes the clipboard and offers the same text again under its own name: that is the
// earlier copy, not a new one, so it is never recorded again (a text the user removed or cleared
// since stays out) and one kept out stays out unread. A keeper's offer is told by the type Klipper
// gives what it restores, or by a keeper program offering right after the owner went (Parcellite
// offers the newest entry it saw, which may be older than the copy that went); both are never
// read. Where the text once read is the earlier copy's, another program offering right after the
// owner went, or the X11 clipboard manager, offers it again too. A copy the user makes through a
// keeper (an entry chosen in its own history, never just as an owner goes) is new. GNOME's
// compositor keeps the text of each copy too, and offers it again under one MIME type once its
// owner goes; seen through Xwayland that offer is the compositor's own, with nothing telling that
// the owner went: a compositor's offer of one MIME type is taken for that repeat.
class CopyJudge {
public:
    using Clock = std::chrono::steady_clock;
    // How soon after an owner went the next offer is taken for a keeper's: keepers take over as
    // soon as they are told.
    static constexpr std::chrono::milliseconds kKeeperTakeover{1000};
    // Where no process is named for a copy, the helpers that run tell who made it; the one whose
    // copy this one replaced ends within milliseconds. So while a password tool's helper runs
    // beside another helper, the source is looked at again this often before the copy is kept
    // out as the tool's.
    static constexpr std::chrono::milliseconds kReplacedHelperEnds{40};
    static constexpr int kMostLooksAtSource = 10;

    explicit CopyJudge(Log& log, std::function<Clock::time_point()> now = Clock::now);

    // What is decided of an offer before its text is read.
    struct Ruling {
        CopyVerdict verdict = CopyVerdict::Recordable;
        // Whether the text, once read, may still turn out to be a keeper's repeat.
        bool mayRepeat = false;
    };
    // `sourceOf` is asked only where the types leave the verdict open.
    Ruling judge(const std::vector<std::string>& types, const std::function<CopySource()>& sourceOf,
                 CopyOfferer offerer = {});
    // The offer's verdict once its text is read (none where it was not read or had none); the
    // content is then the one a keeper may offer again.
    CopyVerdict settle(const Ruling& ruling, const std::optional<std::string>& text);

    // The owner went and left the clipboard empty.
    void ownerWent();
    // This program put `text` on the clipboard.
    void wrote(const std::string& text);

private:
    struct Content {
        bool recordable = false;
        std::optional<std::size_t> textHash;  // where a recordable text was read
    };

    Log& log_;
    std::function<Clock::time_point()> now_;
    // What a keeper may offer again. At first the content present at start, never recorded.
    Content last_;
    std::optional<Clock::time_point> ownerWentAt_;
};

}  // namespace tavelo::platform
