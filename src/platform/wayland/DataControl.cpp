// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/DataControl.h"

#include <ext-data-control-v1-client-protocol.h>
#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client-protocol.h>

#include <algorithm>

namespace tavelo::platform {
namespace {

// The names of one protocol's objects, requests and listeners: the two protocols differ in their
// prefix and in the version that brought the primary selection, nothing else.
#define TAVELO_DATA_CONTROL_PROTOCOL(Name, prefix, highestVersion, primarySince)              \
    struct Name {                                                                             \
        using Manager = prefix##_manager_v1;                                                  \
        using Device = prefix##_device_v1;                                                    \
        using Offer = prefix##_offer_v1;                                                      \
        using Source = prefix##_source_v1;                                                    \
        using DeviceListener = prefix##_device_v1_listener;                                   \
        using OfferListener = prefix##_offer_v1_listener;                                     \
        using SourceListener = prefix##_source_v1_listener;                                   \
        static constexpr const wl_interface* manager = &prefix##_manager_v1_interface;        \
        static constexpr std::uint32_t version = highestVersion;                              \
        static constexpr std::uint32_t primarySelectionSince = primarySince;                  \
        static constexpr auto getDevice = prefix##_manager_v1_get_data_device;                \
        static constexpr auto createSource = prefix##_manager_v1_create_data_source;          \
        static constexpr auto destroyManager = prefix##_manager_v1_destroy;                   \
        static constexpr auto addDeviceListener = prefix##_device_v1_add_listener;            \
        static constexpr auto setSelection = prefix##_device_v1_set_selection;                \
        static constexpr auto setPrimarySelection = prefix##_device_v1_set_primary_selection; \
        static constexpr auto destroyDevice = prefix##_device_v1_destroy;                     \
        static constexpr auto addOfferListener = prefix##_offer_v1_add_listener;              \
        static constexpr auto receive = prefix##_offer_v1_receive;                            \
        static constexpr auto destroyOffer = prefix##_offer_v1_destroy;                       \
        static constexpr auto addSourceListener = prefix##_source_v1_add_listener;            \
        static constexpr auto offer = prefix##_source_v1_offer;                               \
        static constexpr auto destroySource = prefix##_source_v1_destroy;                     \
    }

TAVELO_DATA_CONTROL_PROTOCOL(Standard, ext_data_control, 1, 1);
// Version 1 of the wlroots protocol has no primary selection, so a compositor that offers just
// that version is spoken to without it.
TAVELO_DATA_CONTROL_PROTOCOL(Wlroots, zwlr_data_control, 2, 2);
#undef TAVELO_DATA_CONTROL_PROTOCOL

// Written once and instantiated for each protocol. Callers see plain wl_proxy pointers, which are
// cast to the protocol's own types here, and every event goes to the DataControlListener given as
// listener data. That listener must therefore outlive the devices, offers and sources that report
// to it.
template <typename Protocol>
class Binding final : public DataControl {
public:
    using Manager = typename Protocol::Manager;
    using Device = typename Protocol::Device;
    using Offer = typename Protocol::Offer;
    using Source = typename Protocol::Source;

    explicit Binding(Manager* manager) : manager_(manager) {}
    // Destroys the manager alone; devices, offers and sources are destroyed by whoever holds them,
    // through the methods below.
    ~Binding() override { Protocol::destroyManager(manager_); }

    std::string_view interfaceName() const override { return Protocol::manager->name; }
    bool hasPrimarySelection() const override {
        // The version in use is the one bound, not the highest known: wlroots bound at 1 gives 1
        // >= 2, false, while the standard protocol at 1 gives 1 >= 1, true.
        return wl_proxy_get_version(proxy(manager_)) >= Protocol::primarySelectionSince;
    }

    wl_proxy* getDevice(wl_seat* seat, DataControlListener& listener) override {
        // Static because libwayland keeps a pointer to the table rather than a copy. The entries
        // are positional and must stay in the protocol's event order: new offer, selection,
        // finished, primary selection.
        static constexpr typename Protocol::DeviceListener events{
            [](void* data, Device*, Offer* offer) {
                // Its types come next, before it is made a selection.
                listenToOffer(offer, to(data));
                // The offer already has its listener here, so the listener learns of the offer
                // before the offerType calls for it arrive.
                to(data).newOffer(proxy(offer));
            },
            [](void* data, Device*, Offer* offer) { to(data).selection(proxy(offer)); },
            [](void* data, Device*) { to(data).finished(); },
            [](void* data, Device*, Offer* offer) { to(data).primarySelection(proxy(offer)); }};
        Device* device = Protocol::getDevice(manager_, seat);
        Protocol::addDeviceListener(device, &events, &listener);
        return proxy(device);
    }
    wl_proxy* createSource(DataControlListener& listener) override {
        static constexpr typename Protocol::SourceListener events{
            [](void* data, Source* source, const char*, int fd) {
                // The requested type is not passed on, so the listener has to answer with the same
                // bytes whichever of the offered types was asked for.
                to(data).send(proxy(source), fd);
            },
            [](void* data, Source* source) { to(data).cancelled(proxy(source)); }};
        Source* source = Protocol::createSource(manager_);
        Protocol::addSourceListener(source, &events, &listener);
        return proxy(source);
    }
    void offer(wl_proxy* source, const char* type) override {
        Protocol::offer(as<Source>(source), type);
    }
    void setSelection(wl_proxy* device, wl_proxy* source) override {
        // A null source stays null through the cast, and that is how the selection is emptied.
        Protocol::setSelection(as<Device>(device), as<Source>(source));
    }
    void setPrimarySelection(wl_proxy* device, wl_proxy* source) override {
        // Call this only where hasPrimarySelection() is true: the device takes its version from
        // the manager, and a request newer than that version is a protocol error that ends the
        // connection.
        Protocol::setPrimarySelection(as<Device>(device), as<Source>(source));
    }
    void receive(wl_proxy* offer, const char* type, int fd) override {
        // libwayland duplicates the descriptor as it queues the request, so the caller still owns
        // `fd` and must close its own copy; with a pipe, the reader sees no end of file while that
        // write end is open. The request leaves with the next flush of the display.
        Protocol::receive(as<Offer>(offer), type, fd);
    }
    void destroyDevice(wl_proxy* device) override { Protocol::destroyDevice(as<Device>(device)); }
    void destroyOffer(wl_proxy* offer) override { Protocol::destroyOffer(as<Offer>(offer)); }
    void destroySource(wl_proxy* source) override { Protocol::destroySource(as<Source>(source)); }

private:
    static void listenToOffer(Offer* offer, DataControlListener& listener) {
        static constexpr
            typename Protocol::OfferListener events{[](void* data, Offer* offer, const char* type) {
                to(data).offerType(proxy(offer), type);
            }};
        Protocol::addOfferListener(offer, &events, &listener);
    }
    // `data` is the pointer given to the add-listener calls. Those pass a DataControlListener*, so
    // the cast back from void* is exact; passing a derived class's pointer there instead could
    // break it.
    static DataControlListener& to(void* data) { return *static_cast<DataControlListener*>(data); }
    template <typename Object>
    static wl_proxy* proxy(Object* object) {
        // The protocol types are opaque and unrelated to wl_proxy as far as the compiler knows, so
        // static_cast would not compile; the generated protocol code converts in the same way.
        return reinterpret_cast<wl_proxy*>(object);
    }
    template <typename Object>
    static Object* as(wl_proxy* object) {
        // Nothing checks the type: the object must be of the kind named and come from the same
        // protocol's binding.
        return reinterpret_cast<Object*>(object);
    }

    Manager* manager_;
};

// The manager global, bound at the version this program speaks.
template <typename Protocol>
std::unique_ptr<DataControl> bindAs(wl_registry* registry, std::uint32_t name,
                                    std::uint32_t version) {
    // The lower of the two versions, since binding above the announced one is a protocol error:
    // wlroots announced at 3 is bound at 2, and announced at 1 is bound at 1.
    auto* manager = static_cast<typename Protocol::Manager*>(
        wl_registry_bind(registry, name, Protocol::manager, std::min(version, Protocol::version)));
    return std::make_unique<Binding<Protocol>>(manager);
}

}  // namespace

void DataControl::Choice::consider(std::uint32_t name, std::string_view interface,
                                   std::uint32_t version) {
    // The interface is a string_view, so these comparisons are by content, not by address.
    const int rank = interface == Standard::manager->name  ? 2
                     : interface == Wlroots::manager->name ? 1
                                                           : 0;
    // Strictly greater, so the order of announcement does not matter: wlroots (1) gives way to a
    // later standard manager (2), but not the reverse. Of two globals with equal rank the first
    // stays, and rank 0 never replaces anything.
    if (rank > rank_) {
        rank_ = rank;
        name_ = name;
        version_ = version;
    }
}

std::unique_ptr<DataControl> DataControl::Choice::bind(wl_registry* registry) const {
    // name_ is a number that has meaning only in the registry that announced it, so `registry`
    // must be the one whose globals were given to consider(). Each call binds a new manager, owned
    // by the returned object.
    switch (rank_) {
        case 2:
            return bindAs<Standard>(registry, name_, version_);
        case 1:
            return bindAs<Wlroots>(registry, name_, version_);
        default:
            return nullptr;
    }
}

}  // namespace tavelo::platform
