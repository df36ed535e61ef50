#pragma once

#include <string>
#include <vector>

namespace tavelo::platform {

// Adds the program's own names of the markers that Linux password managers put among the types
// of a secret (KDE's hint, whatever its content says), so the history sees one set of names.
void nameSecretMarkers(std::vector<std::string>& types);

// Whether the types mark content that must never be brought into this process.
bool marksSecret(const std::vector<std::string>& types);

}  // namespace tavelo::platform
