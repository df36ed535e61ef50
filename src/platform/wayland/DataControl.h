// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

struct wl_proxy;
struct wl_registry;
struct wl_seat;

namespace tavelo::platform {

// What a data-control client hears from the compositor. Devices, offers and sources are the
// protocol's objects, whichever of the two protocols made them.
class DataControlListener {
public:
    virtual void newOffer(wl_proxy* offer) = 0;
    virtual void offerType(wl_proxy* offer, const char* type) = 0;
    // A null offer: the selection is empty.
    virtual void selection(wl_proxy* offer) = 0;
    virtual void primarySelection(wl_proxy* offer) = 0;
    // The compositor ended the device.
    virtual void finished() = 0;
    // Someone reads one of our sources: the text goes to `fd`, which the listener closes.
    virtual void send(wl_proxy* source, int fd) = 0;
    // Another source replaced ours; the listener destroys it.
    virtual void cancelled(wl_proxy* source) = 0;

protected:
    ~DataControlListener() = default;
};

// The compositor's protocol for clipboard managers: the standard ext-data-control, or the
// wlroots protocol it grew from. Both have the same requests and events; this is the one place
// that knows which of the two a compositor speaks.
class DataControl {
public:
    // Picks, among the globals a registry announces, the manager to speak: the standard one
    // where a compositor offers both.
    class Choice {
    public:
        // Any global; only a data-control manager counts.
        void consider(std::uint32_t name, std::string_view interface, std::uint32_t version);
        // The chosen manager, bound at the version this program speaks; none if there was none.
        std::unique_ptr<DataControl> bind(wl_registry* registry) const;

    private:
        int rank_ = 0;  // 0: none yet; the standard protocol ranks above the wlroots one
        std::uint32_t name_ = 0;
        std::uint32_t version_ = 0;
    };

    virtual ~DataControl() = default;

    // The manager's interface name, for the log.
    virtual std::string_view interfaceName() const = 0;
    // Whether the compositor lets this manager set and watch the primary selection.
    virtual bool hasPrimarySelection() const = 0;

    virtual wl_proxy* getDevice(wl_seat* seat, DataControlListener& listener) = 0;
    virtual wl_proxy* createSource(DataControlListener& listener) = 0;
    virtual void offer(wl_proxy* source, const char* type) = 0;
    // A null source empties the selection.
    virtual void setSelection(wl_proxy* device, wl_proxy* source) = 0;
    virtual void setPrimarySelection(wl_proxy* device, wl_proxy* source) = 0;
    virtual void receive(wl_proxy* offer, const char* type, int fd) = 0;
    virtual void destroyDevice(wl_proxy* device) = 0;
    virtual void destroyOffer(wl_proxy* offer) = 0;
    virtual void destroySource(wl_proxy* source) = 0;
};

}  // namespace tavelo::platform
