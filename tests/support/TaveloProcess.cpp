// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TaveloProcess.h"

#include <sys/stat.h>

#include <stdexcept>

namespace tavelo::test {

TaveloProcess::TaveloProcess(XServer& x, std::filesystem::path home)
    : x_(x), home_(std::move(home)) {
    // Made before start(), because environment() names it as XDG_RUNTIME_DIR, which has to be open
    // to its owner alone.
    std::filesystem::create_directories(home_ / "runtime");
    ::chmod((home_ / "runtime").c_str(), 0700);
}

TaveloProcess::~TaveloProcess() {
    stop();
}

std::map<std::string, std::string> TaveloProcess::environment() const {
    auto environment = x_.environment();
    environment["HOME"] = home_;
    environment["XDG_CONFIG_HOME"] = home_ / "config";
    environment["XDG_RUNTIME_DIR"] = home_ / "runtime";
    environment["LANG"] = "C.UTF-8";
    // Applied last, so a variable from addEnvironment() wins over the display's and over the
    // folders set above.
    for (const auto& [name, value] : extraEnvironment_) {
        environment[name] = value;
    }
    return environment;
}

void TaveloProcess::start() {
    process_ = std::make_unique<Process>(std::vector<std::string>{TAVELO_BINARY}, environment());
    // The wait also ends when the program does, so an early exit fails at once; that is why
    // running() is asked again below.
    const bool watching = eventually([&] {
        return !process_->running() ||
               run({"xdotool", "search", "--class", "Tavelo"}, x_.environment()).status == 0;
    });
    if (!watching || !process_->running()) {
        throw std::runtime_error("tavelo did not start: " + process_->errors());
    }
}

void TaveloProcess::stop() {
    // Destroying the Process stops its whole group. Without one this does nothing, so the
    // destructor may follow an earlier stop().
    process_.reset();
}

}  // namespace tavelo::test
