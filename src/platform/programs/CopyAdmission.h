#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/programs/CopySource.h"

namespace tavelo::platform {

// Whether a copy may be brought into this process and recorded, from what a clipboard backend
// read of it before fetching its text: its types, and, only where they mark nothing, its source
// (`sourceOf` is asked then). The one place that decides it; every backend asks it with the
// snapshot it read.
//
// Kept out: content whose types mark it secret or short-lived (KDE's password manager hint
// counts as the concealed type, whatever its content says), and a copy that a password tool
// marking nothing made, or that cannot be told apart from one (the log then says so, never what
// it holds). `types` gets the concealed type where it is kept out for either reason, which is
// how the history, which records nothing so marked, learns the verdict.
bool admitsCopy(std::vector<std::string>& types, const std::function<CopySource()>& sourceOf,
                Log& log);

}  // namespace tavelo::platform
