// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <wayland-client.h>

#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/wayland/DataControl.h"

struct org_kde_kwin_fake_input;
struct zwp_virtual_keyboard_manager_v1;

namespace tavelo::platform {

// A connection of our own to the Wayland compositor, beside Qt's, with the globals the
// services need. Events are read and dispatched on the main loop once watch() is called.
class WaylandConnection {
public:
    // None when no compositor can be reached. `name` as WAYLAND_DISPLAY, or that variable.
    static std::unique_ptr<WaylandConnection> open(const char* name = nullptr);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    // The path of the display's socket.
    const std::string& socketPath() const { return socketPath_; }
    wl_seat* seat() const { return seat_; }
    // The clipboard managers' protocol, the standard one where the compositor offers both.
    DataControl* dataControl() const { return dataControl_.get(); }
    org_kde_kwin_fake_input* fakeInput() const { return fakeInput_; }
    zwp_virtual_keyboard_manager_v1* virtualKeyboards() const { return virtualKeyboards_; }

    // Starts reading the compositor's events on the main loop; needs Qt running.
    void watch();
    // Told, on a later turn of the loop, once the compositor has dropped this connection (it
    // drops a client that falls behind what it sends), with why; what was bound through it is
    // gone then.
    std::function<void(const std::string& why)> lost;
    // Connects to the same socket anew, with the same globals; false where no compositor
    // answers there.
    bool reconnect();
    // Sends the requests made so far.
    void flush();
    // Waits until the compositor has handled every request sent so far and its answers are in.
    bool roundtrip();
    // Whether the compositor closed the connection or reported a protocol error.
    bool broken() const;

private:
    WaylandConnection(wl_display* display, std::string socketPath)
        : display_(display), socketPath_(std::move(socketPath)) {}
    // Finds and binds the globals on a new display; false where the compositor does not answer.
    bool bindGlobals();
    void releaseGlobals();
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemoved(void*, wl_registry*, std::uint32_t) {}
    void readEvents();

    wl_display* display_;
    std::string socketPath_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    DataControl::Choice dataControlChoice_;
    std::unique_ptr<DataControl> dataControl_;
    org_kde_kwin_fake_input* fakeInput_ = nullptr;
    zwp_virtual_keyboard_manager_v1* virtualKeyboards_ = nullptr;
    std::unique_ptr<QSocketNotifier> readable_;
    QObject context_;  // of what is told on later turns of the loop
};

}  // namespace tavelo::platform
