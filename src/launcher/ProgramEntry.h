// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tavelo itself is a module that the `tavelo` command loads only when no running instance takes
// its request, so a start that just toggles the panel never loads Qt. The module's one
// exported function is its main.
extern "C" int tavelo_program_main(int argc, char** argv);

namespace tavelo {

using ProgramEntry = decltype(tavelo_program_main);
inline constexpr const char* kProgramEntryName = "tavelo_program_main";

}  // namespace tavelo
