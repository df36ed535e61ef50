// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>

#include "platform/WindowSystem.h"
#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

// The floating panel on an X11 window manager, through the EWMH and ICCCM hints every current
// one reads, and the window's own events, seen on a connection of ours beside Qt's.
//
// Placement: the frame's size comes from _NET_FRAME_EXTENTS, asked for with
// _NET_REQUEST_FRAME_EXTENTS before the first map and kept while the window is hidden (some
// window managers withdraw it then). The client is put at the frame's place plus those extents
// (static gravity: the frame is drawn around the client where it is). Once mapped, the frame is
// checked; where the extents turned out different, the client is put again, once.
//
// Focus: a FocusOut caused by a grab (the window manager moving the window) is no loss of focus;
// a loss counts only when, after the events at hand, the focus is outside the window while it
// is still mapped.
//
// Showing and hiding: a window manager busy with an earlier map or unmap may drop a map that
// comes too soon after (ICCCM wants a client to wait until its window is withdrawn, which a
// toolkit does not). The window is mapped again when a show has not led to a map in a moment,
// and withdrawn when a map comes for a window that is to be hidden.
//
// Moves: reported when the user moved the shown frame, by a drag (a mouse button held) or the
// window manager's keyboard move (a grab), once the button is released and the grab over, so a
// drag yields the place where it ended. Other changes of place are the window manager's own.
//
// Focus: the X server's focus-in for a window Qt has hidden is dropped before Qt sees
// it. It comes late when a keyboard grab (an open menu's) ends after the window went, and Qt
// would activate the hidden window again and tell a screen reader so.
class X11WindowSystem : public WindowSystem, private QAbstractNativeEventFilter {
public:
    static std::unique_ptr<X11WindowSystem> create(const char* displayName = nullptr);
    ~X11WindowSystem() override;

    void prepareFloatingWindow(NativeWindow window, Events events) override;
    void forgetWindow(NativeWindow window) override;
    bool placesWindows() const override { return true; }
    bool tracksFocus() const override { return true; }
    FrameExtents frameExtents(NativeWindow window) override;
    void placeFrame(NativeWindow window, PixelPoint frameTopLeft) override;
    void willShow(NativeWindow window) override;
    void willHide(NativeWindow window) override;
    void activate(NativeWindow window) override;
    bool translucentWindows() override;

private:
    struct Watched {
        Events events;
        std::optional<FrameExtents> extents;  // last known, kept while hidden
        bool mapped = false;
        bool iconic = false;
        bool grabbed = false;
        bool focusedSinceMap = false;
        bool lossPending = false;
        xcb_window_t frame = XCB_NONE;  // the window manager's top-level around the client
        // Where placeFrame asked the frame to go, until the window manager has put it there.
        std::optional<PixelPoint> intended;
        bool corrected = false;
        std::optional<PixelPoint> reported;  // the frame's place as last seen settled
        bool movePending = false;
        bool activationPending = false;          // asked for before the window manager mapped it
        std::optional<FrameExtents> placedWith;  // the extents placeFrame counted on
        bool frameChanged = false;
        bool wanted = false;  // shown, as far as Qt knows
    };

    explicit X11WindowSystem(std::unique_ptr<X11Connection> connection);
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
    void processEvents();
    void handle(const xcb_generic_event_t& event);
    Watched* watched(xcb_window_t window);
    void readExtents(xcb_window_t window, Watched& state);
    void requestExtents(xcb_window_t window);
    void showOnAllDesktops(xcb_window_t window);
    void setStates(xcb_window_t window);
    void keepOutOfTaskbar(xcb_window_t window);
    void withdraw(xcb_window_t window);
    void watchFrame(xcb_window_t window, Watched& state);
    std::optional<PixelPoint> frameTopLeft(xcb_window_t window, const Watched& state);
    void positionChanged(xcb_window_t window, Watched& state);
    void settle(xcb_window_t window, Watched& state);
    void reportMoveWhenReleased();
    bool focusInside(xcb_window_t window);
    bool buttonHeld();

    std::unique_ptr<X11Connection> x_;
    QSocketNotifier notifier_;
    QTimer releaseCheck_;
    QTimer settleLimit_;
    QTimer activationRetry_;
    QTimer mapCheck_;
    std::map<xcb_window_t, Watched> windows_;
};

// Asks the window manager (and, without one, the server) to focus `window`, as a request made
// for the user, which focus-stealing prevention lets through.
void requestActivation(X11Connection& x, xcb_window_t window);

}  // namespace tavelo::platform
