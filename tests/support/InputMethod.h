// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/Process.h"

namespace tavelo::test {

// An input method running on an X display as its users start it: IBus (the daemon with its
// panel, which draws the candidates, and its XIM bridge) or Fcitx 5 with its user interface.
class InputMethod {
public:
    enum class Framework { IBus, Fcitx5 };

    // `session` holds the display and the session bus the input method serves. Where the
    // compositor starts it (Fcitx 5 by KWin, IBus by GNOME Shell), `session` names the
    // compositor's home, and this only gives it its engines.
    enum class Start { Here, ByCompositor };
    InputMethod(Framework framework, std::map<std::string, std::string> session,
                Start start = Start::Here);
    ~InputMethod();
    InputMethod(const InputMethod&) = delete;
    InputMethod& operator=(const InputMethod&) = delete;

    // Chooses the engine for the window that has the focus, as a user does in the input
    // method's menu; true once the input method says it is the one. Fcitx 5 knows the window
    // once its toolkit has handled the input method's answers: ask again while it runs.
    bool choose(const std::string& engine);

    // What a program of the session sets to type through it.
    std::map<std::string, std::string> clientEnvironment() const;

    struct Rect {
        int x, y, width, height;
    };
    // The candidate window, where it is on the screen, while it is shown.
    std::optional<Rect> candidateWindow() const;

private:
    Framework framework_;
    std::map<std::string, std::string> environment_;
    std::string home_;
    bool ownHome_;
    std::unique_ptr<Process> daemon_;
    std::string ibusAddressFile_;
};

}  // namespace tavelo::test
