// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/ProgramModule.h"

#include <dlfcn.h>

#include <filesystem>

namespace tavelo::platform {

// Asks the dynamic linker which file holds this function's own address, then loads the named
// module from that folder and looks the symbol up in it.
void* moduleSymbol(const std::string& fileName, const char* symbol, std::string& error) {
    Dl_info here = {};
    if (::dladdr(reinterpret_cast<void*>(&moduleSymbol), &here) == 0 || here.dli_fname == nullptr) {
        error = "the program's own module cannot be found";
        return nullptr;
    }
    const auto path = std::filesystem::path(here.dli_fname).parent_path() / fileName;
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    // Skipped when dlopen failed, so dlerror still gives dlopen's reason.
    void* address = module ? ::dlsym(module, symbol) : nullptr;
    if (address == nullptr) {
        error = ::dlerror();
    }
    return address;
}

}  // namespace tavelo::platform
