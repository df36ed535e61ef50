// Takes the Wayland clipboard like another application would, with control over what it offers:
//   wayland_owner [--type MIME]... [--hang] TEXT
// Offers TEXT under each MIME type (text/plain;charset=utf-8 when none is given); --hang keeps
// every request open and never writes. Prints "ready" once the compositor has made it the
// clipboard and exits when another source replaces it.
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

wl_seat* seat = nullptr;
zwlr_data_control_manager_v1* manager = nullptr;
std::string text;
bool hang = false;
bool replaced = false;
std::vector<int> held;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr) {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
}
void globalRemoved(void*, wl_registry*, uint32_t) {}

void send(void*, zwlr_data_control_source_v1*, const char*, int fd) {
    if (hang) {
        held.push_back(fd);
        return;
    }
    size_t offset = 0;
    while (offset < text.size()) {
        const ssize_t written = write(fd, text.data() + offset, text.size() - offset);
        if (written <= 0) {
            break;
        }
        offset += static_cast<size_t>(written);
    }
    close(fd);
}
void cancelled(void*, zwlr_data_control_source_v1*) {
    replaced = true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> types;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--type") == 0 && i + 1 < argc) {
            types.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--hang") == 0) {
            hang = true;
        } else {
            text = argv[i];
        }
    }
    if (types.empty()) {
        types.emplace_back("text/plain;charset=utf-8");
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener registryListener{global, globalRemoved};
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (manager == nullptr || seat == nullptr) {
        std::fprintf(stderr, "no data-control\n");
        return 3;
    }
    auto* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
    auto* source = zwlr_data_control_manager_v1_create_data_source(manager);
    static const zwlr_data_control_source_v1_listener sourceListener{send, cancelled};
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, nullptr);
    for (const auto& type : types) {
        zwlr_data_control_source_v1_offer(source, type.c_str());
    }
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    while (!replaced && wl_display_dispatch(display) != -1) {
    }
    for (const int fd : held) {
        close(fd);
    }
    zwlr_data_control_source_v1_destroy(source);
    zwlr_data_control_device_v1_destroy(device);
    zwlr_data_control_manager_v1_destroy(manager);
    wl_seat_destroy(seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
