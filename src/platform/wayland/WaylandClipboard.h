// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/SnapshotClipboard.h"
#include "platform/programs/CopyJudge.h"
#include "platform/programs/FetchesInOrder.h"
#include "platform/programs/LiveProcesses.h"
#include "platform/programs/OwnerChanges.h"
#include "platform/wayland/DataControl.h"
#include "platform/wayland/WaylandConnection.h"

namespace tavelo::platform {

// The clipboard through the compositor's data-control protocol, which lets a program watch and
// set it without a window or the keyboard focus.
//
// Event flow: a new offer announces its MIME types, then the selection event makes it the
// clipboard → unless the types, a password tool's helper or a keeper's repeat keep it out
// (CopyJudge), we ask for the text (UTF-8 types first) through a pipe that the main loop reads
// without blocking → at the end of the text, or when the time limit ends a source that stays
// silent, the snapshot is complete, the change count moves and the watcher is told. The content
// present when we connect is never fetched. A source that the next copy replaced still writes
// what it was asked for, so a text on its way then is read to its end, and told before the next
// (FetchesInOrder).
//
// When we write, our source serves the text to every program that asks, until another source
// replaces it.
class WaylandClipboard : public SnapshotClipboard, private DataControlListener {
public:
    using Limits = ClipboardLimits;

    // None when the compositor offers no data-control or no seat.
    static std::unique_ptr<WaylandClipboard> create(WaylandConnection& connection, Log& log,
                                                    Limits limits = {});
    ~WaylandClipboard() override;

    void clearContents() override;
    void setPlainText(const std::string& text) override;

    // Offers the text this program last put on the clipboard as the primary selection too, for
    // the programs that paste only that. False when the clipboard is no longer ours or the
    // compositor keeps no primary selection.
    bool offerAsPrimary();

    // The connection was dropped: what was bound through it is let go of.
    void connectionLost();
    // The connection was made anew: the clipboard is watched again.
    void reconnected();

private:
    struct Fetch : FetchedCopy {
        ~Fetch();
        int fd = -1;  // while the text is read
        std::unique_ptr<QSocketNotifier> readable;
        bool latin1 = false;
        int looks = 0;      // at its source, before this one
        std::string bytes;  // read so far
        QTimer timeLimit;
        QTimer mostTime;
    };
    // One reader of our text, written as fast as it takes it.
    struct Transfer {
        int fd;
        std::shared_ptr<const std::string> text;
        std::size_t offset = 0;
        std::unique_ptr<QSocketNotifier> writable;
    };

    WaylandClipboard(WaylandConnection& connection, Log& log, Limits limits);

    void newOffer(wl_proxy* offer) override;
    void offerType(wl_proxy* offer, const char* type) override;
    void selection(wl_proxy* offer) override;
    void primarySelection(wl_proxy* offer) override;
    void finished() override;
    void send(wl_proxy* source, int fd) override;
    void cancelled(wl_proxy* source) override;
    wl_proxy* newSource();
    // Looks at the offer now on the clipboard, as soon as OwnerChanges allows.
    void lookAtNewOffer();

    // Judges the newest copy, the offer now on the clipboard, and asks for its text.
    void judgeAndAsk(Fetch& fetch);
    void readFetch(Fetch& fetch);
    // Ends the fetch with what it brought: the text, or none with the size of a text too large
    // to read.
    void finishFetch(Fetch& fetch, std::optional<std::string> text,
                     std::optional<std::size_t> sizeOfUnread = std::nullopt);
    void cancelFetches();
    void destroyOffer(wl_proxy* offer);
    void writeTransfer(Transfer& transfer);

    WaylandConnection& connection_;
    DataControl* protocol_;  // none while the connection is down
    Log& log_;
    Limits limits_;
    CopyJudge judge_;
    LiveProcesses processes_{needsDetails};
    wl_proxy* device_ = nullptr;
    std::map<wl_proxy*, std::vector<std::string>> offers_;
    wl_proxy* current_ = nullptr;
    bool connected_ = false;  // the selection present when we connected has been announced

    wl_proxy* source_ = nullptr;         // ours, while it is the clipboard
    wl_proxy* primarySource_ = nullptr;  // ours, on the primary selection
    std::shared_ptr<const std::string> primaryText_;
    std::shared_ptr<const std::string> sourceText_;
    bool ownSelectionPending_ = false;  // the compositor has still to announce our source
    std::list<Transfer> transfers_;

    QObject context_;  // of the tasks queued for later turns of the loop
    FetchesInOrder<Fetch> fetches_;
    QTimer lookAgain_;  // at the newest copy's source, while a replaced helper may be ending
    OwnerChanges offerChanges_;
    bool offerWaiting_ = false;  // the offer on the clipboard is still to be looked at
    QTimer nextOfferLook_;
};

}  // namespace tavelo::platform
