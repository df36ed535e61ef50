// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the Wayland clipboard like another application would, with control over what it offers:
//   wayland_owner [--type MIME]... [--hang | --answer-once-replaced | --pause MS] TEXT
//   wayland_owner [--type MIME]... --flap RATE SECONDS
// Offers TEXT under each MIME type (text/plain;charset=utf-8 when none is given); --hang keeps
// every request open and never writes; --answer-once-replaced holds the requests (printing
// "asked" at the first) until another source has replaced this one, then writes them, as a slow
// source does that a new copy overtakes; --pause writes the text in four pieces with MS
// milliseconds between them, as a busy program does. Prints "ready" once the compositor has made it
// the clipboard and exits when another source replaces it, once it has written. --flap takes
// and lets go of the clipboard RATE times a second for SECONDS, a new source offering the types
// each time, then prints "flapped N" and ends.
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/wayland/DataControl.h"

namespace {

using tavelo::platform::DataControl;

wl_seat* seat = nullptr;
DataControl::Choice manager;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr) {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
    manager.consider(name, interface, version);
}
void globalRemoved(void*, wl_registry*, uint32_t) {}

// Serves the text to each reader, or holds the requests.
class Owner final : public tavelo::platform::DataControlListener {
public:
    std::string text;
    bool hang = false;
    bool answerOnceReplaced = false;
    int pauseMs = 0;
    bool replaced = false;
    bool ready = false;      // said so
    bool askedSaid = false;  // "asked", once
    std::vector<int> held;

    void send(wl_proxy*, int fd) override {
        if (hang || answerOnceReplaced) {
            held.push_back(fd);
            sayAsked();
            return;
        }
        write(fd);
    }
    // "asked" comes after "ready", also for a request that came while the selection was set.
    void sayAsked() {
        if (answerOnceReplaced && ready && !held.empty() && !askedSaid) {
            askedSaid = true;
            std::printf("asked\n");
            std::fflush(stdout);
        }
    }
    void write(int fd) const {
        const size_t piece = pauseMs > 0 ? text.size() / 4 + 1 : text.size();
        size_t offset = 0;
        while (offset < text.size()) {
            if (offset > 0 && pauseMs > 0) {
                usleep(static_cast<useconds_t>(pauseMs) * 1000);
            }
            const ssize_t written =
                ::write(fd, text.data() + offset, std::min(piece, text.size() - offset));
            if (written <= 0) {
                break;
            }
            offset += static_cast<size_t>(written);
        }
        close(fd);
    }
    void cancelled(wl_proxy*) override { replaced = true; }
    // What others copy is not this program's business.
    void newOffer(wl_proxy*) override {}
    void offerType(wl_proxy*, const char*) override {}
    void selection(wl_proxy*) override {}
    void primarySelection(wl_proxy*) override {}
    void finished() override {}
};

}  // namespace

int main(int argc, char** argv) {
    Owner owner;
    std::vector<std::string> types;
    int flapRate = 0;
    int flapSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--flap") == 0 && i + 2 < argc) {
            flapRate = std::atoi(argv[++i]);
            flapSeconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--type") == 0 && i + 1 < argc) {
            types.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--hang") == 0) {
            owner.hang = true;
        } else if (std::strcmp(argv[i], "--answer-once-replaced") == 0) {
            owner.answerOnceReplaced = true;
        } else if (std::strcmp(argv[i], "--pause") == 0 && i + 1 < argc) {
            owner.pauseMs = std::atoi(argv[++i]);
        } else {
            owner.text = argv[i];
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
    auto control = manager.bind(registry);
    if (!control || seat == nullptr) {
        std::fprintf(stderr, "no data-control\n");
        return 3;
    }
    auto* device = control->getDevice(seat, owner);
    if (flapRate > 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(flapSeconds);
        const auto period = std::chrono::microseconds(1000000 / flapRate);
        long changes = 0;
        for (auto next = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() < end;
             next += period) {
            auto* flapping = control->createSource(owner);
            for (const auto& type : types) {
                control->offer(flapping, type.c_str());
            }
            control->setSelection(device, flapping);
            control->setSelection(device, nullptr);
            control->destroySource(flapping);
            // What the compositor answers is taken now and then, so that it never drops us.
            if (++changes % 50 == 0) {
                wl_display_roundtrip(display);
            } else {
                wl_display_flush(display);
            }
            std::this_thread::sleep_until(next);
        }
        wl_display_roundtrip(display);
        std::printf("flapped %ld\n", changes);
        return 0;
    }
    auto* source = control->createSource(owner);
    for (const auto& type : types) {
        control->offer(source, type.c_str());
    }
    control->setSelection(device, source);
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    owner.ready = true;
    owner.sayAsked();
    while (!owner.replaced && wl_display_dispatch(display) != -1) {
    }
    for (const int fd : owner.held) {
        if (owner.answerOnceReplaced) {
            owner.write(fd);
        } else {
            close(fd);
        }
    }
    control->destroySource(source);
    control->destroyDevice(device);
    control.reset();
    wl_seat_destroy(seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
