#pragma once

#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Log.h"
#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

// The CLIPBOARD selection, on an X connection of our own so that a slow or hung owner never
// makes the GUI thread wait.
//
// Event flow: XFixes reports a new owner → we ask it to convert TARGETS → its SelectionNotify
// arrives and we read the target names → unless they mark the content secret or short-lived, we
// ask for UTF8_STRING (else text/plain;charset=utf-8) → the text arrives whole, or in INCR
// chunks announced by PropertyNotify → the snapshot is complete and the change count moves.
// A fetch that outlives the time limit ends with the types known so far and no text, and the
// change count moves then. Content present at start is never fetched.
//
// When we write, we own the selection and answer other clients' SelectionRequests from our copy
// of the text, in INCR chunks when it is large, until another client takes the selection.
class X11Clipboard : public Clipboard {
public:
    static constexpr std::chrono::milliseconds kDefaultFetchLimit{1000};

    // None when there is no X server or it lacks XFixes.
    static std::unique_ptr<X11Clipboard> create(
        Log& log, std::chrono::milliseconds fetchLimit = kDefaultFetchLimit,
        const char* displayName = nullptr);
    ~X11Clipboard() override;

    std::int64_t changeCount() const override { return changeCount_; }
    std::optional<std::vector<std::string>> types() const override { return types_; }
    std::optional<std::string> plainText() const override { return text_; }
    void clearContents() override;
    void setPlainText(const std::string& text) override;

private:
    enum class Stage { Idle, Targets, Text, IncrementalText };
    struct Fetch {
        Stage stage = Stage::Idle;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        std::optional<std::vector<std::string>> types;
        std::string text;
    };
    struct OutgoingTransfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::shared_ptr<const std::string> data;
        std::size_t offset;
    };

    X11Clipboard(std::unique_ptr<X11Connection> connection, Log& log,
                 std::chrono::milliseconds fetchLimit);

    void processEvents();
    void handle(const xcb_generic_event_t& event);
    void ownerChanged(xcb_window_t owner, xcb_timestamp_t time);
    void selectionNotified(const xcb_selection_notify_event_t& event);
    void propertyChanged(const xcb_property_notify_event_t& event);
    void selectionRequested(const xcb_selection_request_event_t& event);

    void receivedTargets(std::optional<std::vector<std::string>> names);
    void requestConversion(xcb_atom_t target, xcb_atom_t property);
    void finishFetch(std::optional<std::string> text);
    void cancelFetch();
    // Reads and deletes our property; none when it is missing.
    XcbReply<xcb_get_property_reply_t> takeProperty(xcb_atom_t property);

    bool serve(const xcb_selection_request_event_t& request, xcb_atom_t property);
    void sendNextChunk(OutgoingTransfer& transfer);

    std::unique_ptr<X11Connection> x_;
    Log& log_;
    xcb_window_t window_;
    uint8_t xfixesFirstEvent_;
    std::size_t maxPropertyBytes_;

    std::int64_t changeCount_ = 0;
    std::optional<std::vector<std::string>> types_;
    std::optional<std::string> text_;

    Fetch fetch_;
    QTimer fetchTimer_;
    std::shared_ptr<const std::string> owned_;
    std::vector<OutgoingTransfer> outgoing_;
    QSocketNotifier notifier_;
    bool connectionLost_ = false;

    struct Atoms {
        xcb_atom_t clipboard, targets, utf8, textPlainUtf8, text, incr, multiple, targetsProperty,
            textProperty, passwordHint;
    } atoms_;
};

}  // namespace tavelo::platform
