// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kde/EisKeyboard.h"

#include <libei.h>
#include <poll.h>

namespace tavelo::platform {

// Wraps a libei sender context and turns its events into one usable keyboard. After open() hands
// over the socket, dispatch() must run repeatedly: it binds the seat, then keeps the first resumed
// keyboard device, which makes ready() true and lets send() work. connect() runs that loop itself
// until a deadline, while other callers watch fd().
std::unique_ptr<EisKeyboard> EisKeyboard::open(int socket, const char* name) {
    ei* context = ei_new_sender(nullptr);
    ei_configure_name(context, name);
    if (ei_setup_backend_fd(context, socket) != 0) {
        ei_unref(context);
        return nullptr;
    }
    return std::unique_ptr<EisKeyboard>(new EisKeyboard(context));
}

std::unique_ptr<EisKeyboard> EisKeyboard::connect(int socket, const char* name,
                                                  std::chrono::milliseconds wait) {
    auto keyboard = open(socket, name);
    if (!keyboard) {
        return nullptr;
    }
    ei* context = keyboard->context_;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!keyboard->ready() && std::chrono::steady_clock::now() < end) {
        // Each poll lasts at most 20 ms, so the deadline is checked again even when nothing
        // arrives; the wait can overrun by about one such step.
        pollfd readable{ei_get_fd(context), POLLIN, 0};
        if (::poll(&readable, 1, 20) < 0) {
            break;
        }
        keyboard->dispatch();
    }
    return keyboard->ready() ? std::move(keyboard) : nullptr;
}

EisKeyboard::~EisKeyboard() {
    if (device_ != nullptr) {
        ei_device_unref(device_);
    }
    ei_unref(context_);
}

int EisKeyboard::fd() const {
    return ei_get_fd(context_);
}

void EisKeyboard::dispatch() {
    ei_dispatch(context_);
    while (ei_event* event = ei_get_event(context_)) {
        ei_device* device = ei_event_get_device(event);
        switch (ei_event_get_type(event)) {
            case EI_EVENT_SEAT_ADDED:
                ei_seat_bind_capabilities(ei_event_get_seat(event), EI_DEVICE_CAP_KEYBOARD,
                                          nullptr);
                break;
            case EI_EVENT_DEVICE_RESUMED:
                if (device_ == nullptr &&
                    ei_device_has_capability(device, EI_DEVICE_CAP_KEYBOARD)) {
                    // The event's own hold on the device ends with ei_event_unref below, so a
                    // reference is taken to keep it. Further keyboards are ignored while one is
                    // held.
                    device_ = ei_device_ref(device);
                }
                break;
            case EI_EVENT_DEVICE_PAUSED:
            case EI_EVENT_DEVICE_REMOVED:
                if (device == device_) {
                    ei_device_unref(device_);
                    // From here ready() is false and send() refuses, until another resumed event
                    // brings a keyboard.
                    device_ = nullptr;
                }
                break;
            case EI_EVENT_DISCONNECT:
                if (disconnected_) {
                    // The member is emptied before the call, so the callback runs once even if it
                    // leads back into dispatch().
                    std::exchange(disconnected_, nullptr)();
                }
                break;
            default:
                break;
        }
        ei_event_unref(event);
    }
}

bool EisKeyboard::send(std::initializer_list<std::pair<std::uint32_t, bool>> keys) {
    if (device_ == nullptr) {
        return false;
    }
    ei_device_start_emulating(device_, ++sequence_);
    // Each change gets a frame of its own: Ctrl down, V down, V up goes out as three frames, in
    // that order.
    for (const auto& [code, down] : keys) {
        ei_device_keyboard_key(device_, code, down);
        ei_device_frame(device_, ei_now(context_));
    }
    ei_device_stop_emulating(device_);
    ei_dispatch(context_);
    return true;
}

}  // namespace tavelo::platform
