// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo::platform {

// A form in which a clipboard offers plain text: its type, and whether it holds Latin-1
// (X11's STRING) rather than UTF-8.
struct TextForm {
    std::string_view type;
    bool latin1;
};

// Every form a clipboard may be asked for, in the order they are preferred.
std::span<const TextForm> textForms();

// The form to read among the offered `types`: UTF-8 ones first; none where no text is offered.
const TextForm* preferredTextForm(const std::vector<std::string>& types);

}  // namespace tavelo::platform
