// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/SnapshotClipboard.h"
#include "platform/gnome/GnomeShell.h"
#include "platform/programs/CopyJudge.h"
#include "platform/programs/CopySource.h"
#include "platform/programs/LiveProcesses.h"
#include "platform/programs/TextForms.h"

namespace tavelo::platform {

// The clipboard as GNOME Shell sees it, through Tavelo's extension.
//
// Event flow: the shell tells us of a new owner with its MIME types (never its text) → unless
// the types, a password tool's helper running now or a keeper's repeat keep it out (CopyJudge;
// the shell's own copy of what a vanished owner offered is never told), we ask
// the shell for the text (UTF-8 first), which it reads from the owner and returns to us alone →
// with the answer, or none when the owner stayed silent or the clipboard moved on, the snapshot
// is complete, the change count moves and the watcher is told. What we write ourselves is
// counted at once and never announced back.
// The shell's own keeper reads every new copy as it is made, before us; an X11 owner that serves
// one reader at a time (xclip) drops a request that comes meanwhile, so a read of the newest copy
// that brought nothing within the time limit is asked again, by then after the keeper's.
class GnomeShellClipboard : public SnapshotClipboard {
public:
    // `waylandDisplay`, `xDisplay`: where a password tool's helper may have been started for
    // this session.
    GnomeShellClipboard(GnomeShell& shell, Log& log, ClipboardLimits limits,
                        std::string waylandDisplay, std::string xDisplay);

    void clearContents() override;
    void setPlainText(const std::string& text) override;

private:
    // A read of the text of a copy the shell told us of.
    struct Read {
        quint64 change;
        std::vector<std::string> types;
        const TextForm* form;
        CopyJudge::Ruling ruling;
        int asks = 0;  // made again, of an owner that brought nothing
    };
    static constexpr int kMostAsks = 2;
    // The shell reads a Wayland program's copy through a pipe that it makes not to block: a
    // program that writes its text with one write (Qt 5) gets only as far as the pipe holds,
    // and ends there. A text of exactly that size is taken for the start of a larger one.
    static constexpr std::size_t kShellPipeHolds = 64 * 1024;

    void ownerChanged(quint64 change, std::vector<std::string> types);
    void readText(Read read);
    void fetched(Read read, std::optional<QByteArray> text);
    // Who made the copy, by the helpers running now on either display and the helpers of
    // password tools seen before.
    CopySource sourceOfCopy();

    GnomeShell& shell_;
    Log& log_;
    ClipboardLimits limits_;
    CopyJudge judge_;
    LiveProcesses processes_{needsDetails};
    std::string waylandDisplay_;
    std::string xDisplay_;
    quint64 latestChange_ = 0;  // the shell's number of the newest owner it told us of
    // The process groups of helpers that password tools started, while one of them runs.
    std::set<pid_t> passwordToolHelpers_;
};

}  // namespace tavelo::platform
