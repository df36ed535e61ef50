// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "launcher/Listing.h"
#include "launcher/ProgramEntry.h"
#include "platform/posix/InstanceRequest.h"
#include "platform/posix/SystemLog.h"

// The `tavelo` command. A desktop shortcut runs it to toggle the panel of the Tavelo already
// running: that request is handed over from here, with nothing but the C and C++ libraries
// loaded, as is a --list the running Tavelo answers. Any other start loads the program and
// becomes it.

namespace {

// A bare start and --toggle ask the running instance to toggle its panel; every other command
// line is the program's to read and answer.
bool mayBeForTheRunningInstance(int argc, char** argv) {
    return argc == 1 || (argc == 2 && std::string_view(argv[1]) == "--toggle");
}

// For a command line that asks for the listing and nothing else: whether its records end with
// NUL. Any other spelling of it is the program's to read.
std::optional<bool> listingAsked(int argc, char** argv) {
    const auto is = [&](int i, std::string_view option) {
        return std::string_view(argv[i]) == option;
    };
    if (argc == 2 && is(1, "--list")) {
        return false;
    }
    if (argc == 3 && (is(1, "--list") || is(2, "--list")) &&
        (is(1, "--null") || is(2, "--null") || is(1, "-0") || is(2, "-0"))) {
        return true;
    }
    return std::nullopt;
}

// What the running instance's listing did.
enum class Listed { Whole, NotAtAll, BrokenOff, NotTaken };

// Writes the running instance's listing as it arrives. NotAtAll where none runs, it is busy or
// it refused: the program then asks again, and says why.
Listed listedByTheRunningInstance(bool nulSeparated) {
    using namespace tavelo::platform;
    const auto socket = instanceSocket(sessionInstanceFolders());
    if (!socket) {
        return Listed::NotAtAll;
    }
    struct Writer : EntriesDecoder::Sink {
        tavelo::ListingWriter listing;
        explicit Writer(bool nulSeparated) : listing(stdout, nulSeparated) {}
        void entryBegins() override { listing.entryBegins(); }
        void entryText(std::string_view piece) override { listing.entryText(piece); }
        void entryEnds() override { listing.entryEnds(); }
    } writer(nulSeparated);
    const auto reply = listTo(*socket, writer);
    const bool written = writer.listing.finish();
    if (reply.handover == Handover::Answered && reply.done) {
        return written ? Listed::Whole : Listed::NotTaken;
    }
    return reply.told ? Listed::BrokenOff : Listed::NotAtAll;
}

// The module sits where the build and the installation put it, relative to this command.
std::optional<std::filesystem::path> programModule() {
    std::error_code error;
    const auto command = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return (command.parent_path() / TAVELO_PROGRAM_MODULE).lexically_normal();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavelo;
    using namespace tavelo::platform;
    if (mayBeForTheRunningInstance(argc, argv)) {
        if (const auto socket = instanceSocket(sessionInstanceFolders())) {
            switch (handOver(*socket, {activationTokenFromEnvironment()}).handover) {
                case Handover::Answered:
                    return 0;
                case Handover::NoAnswer:
                    SystemLog().write(kNoAnswerLine);
                    return 0;
                case Handover::NobodyListens:
                    break;  // none runs, or one is still starting: the program sorts it out
            }
        }
    }
    if (const auto nulSeparated = listingAsked(argc, argv)) {
        switch (listedByTheRunningInstance(*nulSeparated)) {
            case Listed::Whole:
                return 0;
            case Listed::NotTaken:
                return 1;  // the reader went away
            case Listed::BrokenOff:
                // Part of it went out already: asking again would write it twice.
                std::fputs("tavelo: Tavelo est\u00e1 en marcha pero no responde.\n", stderr);
                return 1;
            case Listed::NotAtAll:
                break;
        }
    }
    const auto module = programModule();
    if (!module) {
        std::fputs("tavelo: cannot find the program: /proc/self/exe cannot be read\n", stderr);
        return 1;
    }
    void* program = ::dlopen(module->c_str(), RTLD_LAZY | RTLD_LOCAL);
    auto* entry =
        program ? reinterpret_cast<ProgramEntry*>(::dlsym(program, kProgramEntryName)) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "tavelo: cannot load the program: %s\n", ::dlerror());
        return 1;
    }
    return entry(argc, argv);
}
