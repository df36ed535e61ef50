// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Log.h"
#include "platform/SnapshotClipboard.h"
#include "platform/programs/CopyJudge.h"
#include "platform/programs/CopySource.h"
#include "platform/programs/FetchesInOrder.h"
#include "platform/programs/LiveProcesses.h"
#include "platform/programs/OwnerChanges.h"
#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

// The CLIPBOARD selection, on an X connection of our own so that a slow or hung owner never
// makes the GUI thread wait.
//
// Event flow: XFixes reports a new owner → we note who made the copy (the running processes) and
// ask the owner to convert TARGETS → its SelectionNotify arrives and we read the target names →
// unless they, the copy's maker or a keeper's repeat keep the content out (CopyJudge), we ask for
// the first text form the owner offers (textForms: UTF-8 first, then the Latin-1 STRING of older
// programs, then TEXT in whichever of the two the owner gives) → the text arrives whole, or in
// INCR chunks announced by PropertyNotify → the snapshot is complete, the change count moves and
// the watcher is told.
// A fetch that outlives the time limit ends with the types known so far and no text, and the
// change count moves then. Content present at start is never fetched, nor is content whose owner
// is a password tool that marks nothing (told by the X-Resource extension's process ids and the
// running clipboard helpers).
// An owner goes on answering the requests it had before it lost the selection, so a fetch whose
// request for the text had reached the owner when the next copy came is read to its end (during
// a burst of copies, most are), and told before the next (FetchesInOrder).
// Each fetch asks on a window of its own. An owner that serves one reader at a time (xclip) takes
// any deletion of a property on a window it watches for the deletion that asks for its next INCR
// chunk: on a window shared with other fetches, our own reads for them would make it write
// chunks over ones not read yet. Another reader's deletions still may, so a chunk is taken only
// where no later write of it was reported before it was read; else the text is asked for again.
//
// When we write, we own the selection and answer other clients' SelectionRequests from our copy
// of the text, in INCR chunks when it is large, until another client takes the selection. The
// same text may be offered as the primary selection; that one is never watched.
class X11Clipboard : public SnapshotClipboard {
public:
    using Limits = ClipboardLimits;

    // None when there is no X server or it lacks XFixes.
    static std::unique_ptr<X11Clipboard> create(Log& log, Limits limits = {},
                                                const char* displayName = nullptr);
    ~X11Clipboard() override;

    void clearContents() override;
    void setPlainText(const std::string& text) override;

    // Offers the text this program last put on CLIPBOARD as the primary selection too, for the
    // programs that paste only that. False when CLIPBOARD is no longer ours. Returns once the
    // server has made us the owner.
    bool offerAsPrimary();

private:
    enum class Stage { Targets, Text, IncrementalText };
    struct Fetch : FetchedCopy {
        Stage stage = Stage::Targets;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        xcb_window_t window = XCB_NONE;  // of this fetch's own, which the owner answers on
        // Where the owner puts the text: a property of this ask's own, so that what an owner
        // still sends for an earlier ask never mixes into this one.
        xcb_atom_t property = XCB_ATOM_NONE;
        unsigned int textRequest = 0;         // the sequence number of the request for the text
        xcb_atom_t textForm = XCB_ATOM_NONE;  // the target asked for
        int asks = 0;                         // made again of a silent owner
        // The type the owner gave the text: UTF-8 (UTF8_STRING and its kin) or Latin-1 (STRING).
        xcb_atom_t encoding = XCB_ATOM_NONE;
        // Who made the copy, as the running processes told when it was made.
        std::optional<pid_t> owner;      // the process that owns it, where the server tells
        bool ownedByCompositor = false;  // for a Wayland program, or for itself
        CopySource source = CopySource::Ordinary;
        std::size_t helpers = 0;  // that run for the display, where no owner is known
        int looks = 0;            // at its source, before this one
        CopyOfferer offerer;
        std::string chunks;  // of a text that comes in INCR chunks, so far
        QTimer timeLimit;
        QTimer mostTime;
    };
    // A window a fetch asks on. Once no fetch reads from it, it stays until its owner has been
    // silent for the time limit: what is still put into it is taken away meanwhile.
    struct Requestor {
        xcb_window_t window;
        std::chrono::steady_clock::time_point lastHeard;
        // When it was first found of no fetch's: what is still put into it is taken away for a
        // while only, so that an owner that never stops sends it no longer.
        std::optional<std::chrono::steady_clock::time_point> unusedSince;
    };
    struct OutgoingTransfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::shared_ptr<const std::string> data;
        std::size_t offset;
    };

    X11Clipboard(std::unique_ptr<X11Connection> connection, Log& log, Limits limits,
                 std::string displayName);

    void processEvents();
    // The next event: one already taken from the connection, else the next from it.
    XcbReply<xcb_generic_event_t> nextEvent();
    void handle(const xcb_generic_event_t& event);
    // `sequence`: the last of our requests the server had handled when the owner changed.
    void ownerReported(xcb_window_t owner, xcb_timestamp_t time, uint32_t sequence);
    // Looks at the newest owner reported, as soon as OwnerChanges allows.
    void lookAtNewOwner();
    void ownerChanged(xcb_window_t owner, xcb_timestamp_t time);
    void selectionNotified(const xcb_selection_notify_event_t& event);
    void propertyChanged(const xcb_property_notify_event_t& event);
    void selectionRequested(const xcb_selection_request_event_t& event);

    Fetch& startFetch();
    // Who made the copy, as the running processes tell now.
    void lookAtSource(Fetch& fetch);
    void receivedTargets(Fetch& fetch, std::optional<std::vector<std::string>> names);
    // Each starts the fetch's time limit again.
    void askForTargets(Fetch& fetch);
    void askForText(Fetch& fetch);
    // Asks the owner of the newest copy once more: a request that reached it while it served
    // another reader may be dropped (xclip serves one at a time, the desktop's own clipboard
    // keeper reads every copy), and a text may have lost a chunk. False once it has been asked
    // enough.
    bool askAgain(Fetch& fetch);
    // The text's chunk read was written over by a later one before it could be read.
    void chunkLost(Fetch& fetch);
    // Returns the request's sequence number.
    unsigned int requestConversion(const Fetch& fetch, xcb_atom_t target, xcb_atom_t property);
    // The local process that owns the selection through `owner`, where the server tells.
    std::optional<pid_t> ownerProcess(xcb_window_t owner);
    // Whether `owner` belongs to the client that is the clipboard manager.
    bool ownedByClipboardManager(xcb_window_t owner);
    // The fetch in `stage` that the event is for, or none.
    Fetch* fetchAnswered(const xcb_selection_notify_event_t& event, Stage stage);
    // Ends the fetch with what it brought: the text, or none with the size of a text too large
    // to read.
    void finishFetch(Fetch& fetch, std::optional<std::string> text,
                     std::optional<std::size_t> sizeOfUnread = std::nullopt);
    void cancelFetches();
    // Reads and deletes a property of our window, at most `maxBytes` of it; none when it is
    // missing. `overwritten`, where given, tells whether the property was written again before
    // this read, in a change reported but not yet handled: what was read is not what the
    // change being handled wrote.
    XcbReply<xcb_get_property_reply_t> takeProperty(xcb_window_t window, xcb_atom_t property,
                                                    std::size_t maxBytes = std::size_t(-1),
                                                    bool* overwritten = nullptr);

    // A window for a new fetch to ask on.
    xcb_window_t newRequestor();
    // The requestor window `window`, or none where it is not one of ours.
    Requestor* requestor(xcb_window_t window);
    // Destroys the requestor windows that no fetch uses and whose owners have been silent for
    // the time limit.
    void retireRequestors();
    // Takes away what was put into a requestor's property that no fetch reads (the answer to a
    // fetch given up, to an earlier ask, or to a request that reached the next owner), so that
    // an owner serving one reader at a time is free to answer the next.
    void discardUnwanted(xcb_window_t window, xcb_atom_t property);

    bool serve(const xcb_selection_request_event_t& request, xcb_atom_t property,
               const std::shared_ptr<const std::string>& text);
    void sendNextChunk(OutgoingTransfer& transfer);

    // A new owner reported and not looked at yet.
    struct NewOwner {
        xcb_window_t window;
        xcb_timestamp_t time;
    };

    std::unique_ptr<X11Connection> x_;
    Log& log_;
    xcb_window_t window_;
    uint8_t xfixesFirstEvent_;
    std::size_t maxPropertyBytes_;
    std::size_t maxTextBytes_;
    bool clientIds_;
    // Where the X server runs within a Wayland compositor, the compositor: it owns the selection
    // for the copies of its Wayland clients, which name no process of their own.
    std::vector<pid_t> serverSide_;
    CopyDisplay display_;
    CopyJudge judge_;
    LiveProcesses processes_{needsDetails};

    static constexpr int kMostAsks = 2;  // again, before a silent owner's fetch is given up
    // No program offers its copy in as many types: a list longer is not read.
    static constexpr std::size_t kMostTargets = 1000;
    std::chrono::milliseconds timeLimit_;
    std::chrono::milliseconds mostTime_;
    OwnerChanges ownerChanges_;
    std::optional<NewOwner> newOwner_;
    QTimer nextOwnerLook_;
    FetchesInOrder<Fetch> fetches_;
    QTimer lookAgain_;  // at the newest copy's source, while a replaced helper may be ending
    std::shared_ptr<const std::string> owned_;
    std::shared_ptr<const std::string> primary_;
    std::vector<OutgoingTransfer> outgoing_;
    std::vector<Requestor> requestors_;
    QTimer retireRequestors_;
    std::deque<XcbReply<xcb_generic_event_t>> takenEvents_;  // from the connection, not handled
    QSocketNotifier notifier_;
    bool connectionLost_ = false;

    struct Atoms {
        xcb_atom_t clipboard, clipboardManager, targets, utf8, textPlainUtf8, incr, multiple,
            targetsProperty, compoundText;
        std::array<xcb_atom_t, kMostAsks + 1> textProperties;  // one for each ask of a fetch
        std::vector<xcb_atom_t> textForms;                     // as textForms() lists them
        std::vector<xcb_atom_t> offered;                       // the targets of our own text
    } atoms_;
};

}  // namespace tavelo::platform
