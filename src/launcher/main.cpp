// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "launcher/ProgramEntry.h"
#include "platform/posix/InstanceRequest.h"
#include "platform/posix/SystemLog.h"

// The `tavelo` command. A desktop shortcut runs it to toggle the panel of the Tavelo already
// running: that request is handed over from here, with nothing but the C and C++ libraries
// loaded. Any other start loads the program and becomes it.

namespace {

// A bare start and --toggle ask the running instance to toggle its panel; every other command
// line is the program's to read and answer.
bool mayBeForTheRunningInstance(int argc, char** argv) {
    return argc == 1 || (argc == 2 && std::string_view(argv[1]) == "--toggle");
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
