// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

struct ei;
struct ei_device;

namespace tavelo::platform {

// A keyboard on an input emulation (EIS) connection that a compositor handed out, spoken with
// libei: the seat is bound for a keyboard, the device kept while the compositor lets us
// emulate on it. Keys are evdev codes, as a physical keyboard sends them.
class EisKeyboard {
public:
    // Takes the connection's socket; none if libei cannot use it. The keyboard is ready once
    // the compositor has given it, as dispatch() reads.
    static std::unique_ptr<EisKeyboard> open(int socket, const char* name);
    // The same, waiting up to `wait` for the keyboard; none if none is given by then.
    static std::unique_ptr<EisKeyboard> connect(int socket, const char* name,
                                                std::chrono::milliseconds wait);
    ~EisKeyboard();
    EisKeyboard(const EisKeyboard&) = delete;
    EisKeyboard& operator=(const EisKeyboard&) = delete;

    // To watch for the compositor's events, which dispatch() takes.
    int fd() const;
    void dispatch();
    // Called once when the compositor ends the connection.
    void onDisconnect(std::function<void()> disconnected) {
        disconnected_ = std::move(disconnected);
    }

    bool ready() const { return device_ != nullptr; }
    // Presses and releases, in order, as one emulation; false while no keyboard is given.
    bool send(std::initializer_list<std::pair<std::uint32_t, bool>> keys);

private:
    explicit EisKeyboard(ei* context) : context_(context) {}

    ei* context_;
    ei_device* device_ = nullptr;
    std::uint32_t sequence_ = 0;
    std::function<void()> disconnected_;
};

}  // namespace tavelo::platform
