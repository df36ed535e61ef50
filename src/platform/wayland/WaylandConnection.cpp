// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandConnection.h"

#include <fake-input-client-protocol.h>
#include <virtual-keyboard-unstable-v1-client-protocol.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/programs/CopySource.h"
#include "platform/qt/RetireNotifier.h"

namespace tavelo::platform {
namespace {

// Binds at the lower of the two versions, because asking for more than the compositor offers is a
// protocol error that ends the connection. Offered 5 and wanted 1 binds 1; offered 1 and wanted 4
// binds 1.
template <typename Proxy>
Proxy* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
            std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<Proxy*>(
        wl_registry_bind(registry, name, &interface, offered < wanted ? offered : wanted));
}

// Whether the compositor closed its end and everything it sent has been read. Where libwayland
// takes the end of the stream for no events at all, the socket stays readable for ever.
bool closedByTheCompositor(int fd) {
    char next;
    // Peeking leaves the byte for libwayland to read. Only the end of the stream gives 0: an open
    // connection with nothing waiting gives -1, and so counts as not closed.
    return ::recv(fd, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::open(const char* name) {
    wl_display* display = wl_display_connect(name);
    if (display == nullptr) {
        return nullptr;
    }
    // Without a name, libwayland connects to the socket WAYLAND_DISPLAY names, whatever it is.
    const char* socket = name != nullptr ? name : std::getenv("WAYLAND_DISPLAY");
    // From here the connection owns the display, so a failed bindGlobals() also disconnects it.
    // The path is kept because reconnect() has to reach this same socket later.
    std::unique_ptr<WaylandConnection> connection(
        new WaylandConnection(display, waylandSocketPath(socket, std::getenv("XDG_RUNTIME_DIR"))));
    return connection->bindGlobals() ? std::move(connection) : nullptr;
}

bool WaylandConnection::bindGlobals() {
    // Static because libwayland keeps the pointer to the listener, not a copy of it.
    static const wl_registry_listener listener{&WaylandConnection::global,
                                               &WaylandConnection::globalRemoved};
    // The names collected on an earlier connection mean nothing to a new registry.
    dataControlChoice_ = {};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // The compositor announces its globals as events, so global() runs for them inside this round
    // trip.
    if (!roundtrip()) {
        return false;
    }
    // Bound only now that the announced globals have all been considered, so their order does not
    // decide which protocol is taken.
    dataControl_ = dataControlChoice_.bind(registry_);
    return true;
}

void WaylandConnection::global(void* data, wl_registry* registry, std::uint32_t name,
                               const char* interface, std::uint32_t version) {
    auto& self = *static_cast<WaylandConnection*>(data);
    const auto is = [&](const wl_interface& wanted) {
        return std::strcmp(interface, wanted.name) == 0;
    };
    self.dataControlChoice_.consider(name, interface, version);
    // The first seat is kept; a further one is passed over.
    if (is(wl_seat_interface) && self.seat_ == nullptr) {
        // Binds version 1 even where the compositor offers more.
        self.seat_ = bind<wl_seat>(registry, name, wl_seat_interface, version, 1);
    } else if (is(org_kde_kwin_fake_input_interface) && version >= 4) {
        self.fakeInput_ = bind<org_kde_kwin_fake_input>(
            registry, name, org_kde_kwin_fake_input_interface, version, 4);
    } else if (is(zwp_virtual_keyboard_manager_v1_interface)) {
        self.virtualKeyboards_ = bind<zwp_virtual_keyboard_manager_v1>(
            registry, name, zwp_virtual_keyboard_manager_v1_interface, version, 1);
    }
}

// The notifier goes while its descriptor is still open, and the globals while their display still
// exists. The display is null here after a reconnect() that found no compositor.
WaylandConnection::~WaylandConnection() {
    readable_.reset();
    releaseGlobals();
    if (display_ != nullptr) {
        wl_display_disconnect(display_);
    }
}

// Each pointer is cleared once its object is destroyed, so a second call, as from the destructor
// after a failed reconnect(), finds nothing to destroy twice.
void WaylandConnection::releaseGlobals() {
    if (virtualKeyboards_ != nullptr) {
        zwp_virtual_keyboard_manager_v1_destroy(virtualKeyboards_);
        virtualKeyboards_ = nullptr;
    }
    if (fakeInput_ != nullptr) {
        org_kde_kwin_fake_input_destroy(fakeInput_);
        fakeInput_ = nullptr;
    }
    dataControl_.reset();
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
        seat_ = nullptr;
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
        registry_ = nullptr;
    }
}

// Needs a display still held, which a failed connect no longer leaves. Pointers to the old globals
// are dead afterwards, and the new connection is not read until watch() is called again.
bool WaylandConnection::reconnect() {
    retire(readable_);
    releaseGlobals();
    wl_display_disconnect(display_);
    display_ = wl_display_connect(socketPath_.c_str());
    return display_ != nullptr && bindGlobals();
}

void WaylandConnection::watch() {
    readable_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(readable_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    // Events that arrived with earlier round trips are already queued.
    wl_display_dispatch_pending(display_);
    flush();
}

// Reading takes two steps: wl_display_read_events() only queues what arrived, and dispatching then
// runs the handlers. Preparing to read fails while events are still queued, so those are
// dispatched first; once it succeeds, the read has to follow.
void WaylandConnection::readEvents() {
    while (wl_display_prepare_read(display_) != 0) {
        wl_display_dispatch_pending(display_);
    }
    const bool failed = wl_display_read_events(display_) != 0;
    const int dispatched = failed ? -1 : wl_display_dispatch_pending(display_);
    // An end that arrives together with events is noticed a turn later: with 3 events dispatched
    // the check is skipped, the socket stays readable, and the next call dispatches 0 and finds it
    // closed.
    if (dispatched < 0 || (dispatched == 0 && closedByTheCompositor(wl_display_get_fd(display_)))) {
        // Nothing more will come on it.
        const int error = wl_display_get_error(display_);
        retire(readable_);
        if (lost) {
            // A quiet close leaves no error in libwayland, and 0 would read as success, so a
            // broken pipe is given as the reason.
            const std::string why = std::strerror(error != 0 ? error : EPIPE);
            auto tell = [this, why] { lost(why); };
            // Queued, since the receiver may call reconnect(), which replaces the notifier and the
            // display this call is still working with. If the connection is destroyed first,
            // context_ goes with it and the call is dropped.
            QMetaObject::invokeMethod(&context_, std::move(tell), Qt::QueuedConnection);
        }
        return;
    }
    // Requests the handlers made are only buffered until now.
    flush();
}

void WaylandConnection::flush() {
    if (display_ != nullptr) {
        wl_display_flush(display_);
    }
}

bool WaylandConnection::roundtrip() {
    // The result counts the events dispatched, so 0 is a success too.
    return display_ != nullptr && wl_display_roundtrip(display_) >= 0;
}

bool WaylandConnection::broken() const {
    return display_ == nullptr || wl_display_get_error(display_) != 0;
}

}  // namespace tavelo::platform
