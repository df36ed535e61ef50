// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScreenReader.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string_view>

namespace tavelo::test {

// Orca writes its log into one end of a pseudo-terminal and reader_ drains the other into log_,
// which spoken(), trail() and settles() then look at under mutex_. The thread runs before Orca
// starts, so no early line is missed, and the constructor returns only once the log shows Orca is
// up.
ScreenReader::ScreenReader(std::map<std::string, std::string> session)
    : preferences_(makeTemporaryDirectory()) {
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) {
        throw std::runtime_error("no terminal for the screen reader's log");
    }
    const std::string logPath = ::ptsname(terminal_);
    // Raw, so that the lines come through as written; held open here so that the terminal
    // stays up until the reader is stopped.
    const int writer = ::open(logPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    ::tcgetattr(writer, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(writer, TCSANOW, &mode);
    // Set before the thread exists, so it needs no lock here; settles() has a real time to measure
    // from even before the first byte arrives.
    lastWrite_ = std::chrono::steady_clock::now();
    reader_ = std::thread([this, writer] {
        readLog();
        ::close(writer);
    });
    orca_ = std::make_unique<Process>(
        std::vector<std::string>{"orca", "--user-prefs", preferences_, "--disable", "speech",
                                 "--debug-file", logPath},
        session);
    // Its last words at start, before it listens.
    const bool started = eventually(
        [&] {
            std::lock_guard lock(mutex_);
            return log_.find("Screen reader on") != std::string::npos;
        },
        kColdStart);
    // A constructor that throws gets no destructor call, and destroying a std::thread that is
    // still joinable ends the whole program, so the thread is told to stop and joined first.
    if (!started) {
        const std::string errors = orca_->errors();
        orca_.reset();
        stopping_ = true;
        reader_.join();
        throw std::runtime_error("Orca did not start: " + errors);
    }
}

// The order matters: Orca ends while the thread still drains its terminal, so its last writes
// cannot block on a full one. The terminal is closed only after the join, since readLog() polls it
// until then.
ScreenReader::~ScreenReader() {
    orca_.reset();
    stopping_ = true;
    reader_.join();
    ::close(terminal_);
    std::error_code ignored;
    std::filesystem::remove_all(preferences_, ignored);
}

bool ScreenReader::anotherRuns() {
    return run({"pgrep", "-u", std::to_string(::getuid()), "-x", "orca"}).status == 0;
}

int ScreenReader::version() {
    // "43.1", or "Orca screen reader version 48.6" from version 45 on.
    const std::string said = run({"orca", "--version"}).output;
    const auto digits = said.find_first_of("0123456789");
    // atoi stops at the first character that is no digit: "version 48.6" is read from the 4 on and
    // gives 48. Output without a digit gives 0.
    return digits == std::string::npos ? 0 : std::atoi(said.c_str() + digits);
}

void ScreenReader::readLog() {
    char buffer[65536];
    while (!stopping_) {
        pollfd ready{terminal_, POLLIN, 0};
        // The 50 ms limit lets the loop look at stopping_ again while Orca is silent, so a join
        // waits about that long at most.
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        const ssize_t count = ::read(terminal_, buffer, sizeof buffer);
        if (count > 0) {
            std::lock_guard lock(mutex_);
            log_.append(buffer, std::size_t(count));
            lastWrite_ = std::chrono::steady_clock::now();
        }
    }
}

std::vector<std::string> ScreenReader::spoken() const {
    // "SPEECH OUTPUT: 'text'" and then the voice, on each line Orca speaks. A message (an
    // announcement, say) Orca 48 speaks only while its speech is on; it also shows it on a
    // braille display, which it logs either way.
    static const std::regex utterance(
        R"((?:SPEECH OUTPUT: '(.*)'\s*(?:\{.*)?|BRAILLE: Display message: '(.*)' \(flashTime.*)$)");
    std::string log;
    {
        // Copied under the lock and searched outside it, so that the regex does not hold up the
        // reader thread.
        std::lock_guard lock(mutex_);
        log = log_;
    }
    std::vector<std::string> said;
    std::size_t start = 0;
    // Only lines that end in a newline count; a line still being written is left for a later call.
    for (auto end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
        std::string line = log.substr(start, end - start);
        start = end + 1;
        std::smatch match;
        if (std::regex_search(line, match, utterance)) {
            // Group 1 is speech, group 2 a braille message, and a match fills just one. "SPEECH
            // OUTPUT: 'Copied. '" yields "Copied. ", cut to "Copied".
            std::string text = match[1].matched ? match[1] : match[2];
            while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
                text.pop_back();
            }
            said.push_back(text);
        }
    }
    return said;
}

std::size_t ScreenReader::mark() const {
    std::lock_guard lock(mutex_);
    // A byte offset into log_, which only grows, so a mark stays good for this object's life.
    return log_.size();
}

std::string ScreenReader::trail(std::size_t mark) const {
    std::string log;
    {
        std::lock_guard lock(mutex_);
        log = log_.substr(std::min(mark, log_.size()));
    }
    std::string kept;
    std::size_t start = 0;
    for (auto end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
        const std::string_view line(log.data() + start, end - start);
        start = end + 1;
        for (const char* telling :
             {"KEYBOARD_EVENT:", "event_string=", "shouldEcho=", "HOST_APP:", "LOCATION:",
              "CONSUME", "Dequeued", "locusOfFocus", "SPEECH OUTPUT"}) {
            if (line.find(telling) != std::string_view::npos) {
                kept.append(line).push_back('\n');
                break;
            }
        }
    }
    return kept;
}

bool ScreenReader::settles() {
    constexpr auto kQuiet = std::chrono::milliseconds(700);
    return eventually(
        [&] {
            std::lock_guard lock(mutex_);
            // Silence from before the call counts too. False means the log never paused this long
            // within the 20 seconds.
            return std::chrono::steady_clock::now() - lastWrite_ > kQuiet;
        },
        std::chrono::seconds(20));
}

}  // namespace tavelo::test
