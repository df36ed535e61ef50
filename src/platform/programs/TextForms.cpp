// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/TextForms.h"

#include <algorithm>
#include <iterator>

namespace tavelo::platform {
namespace {

// UTF-8 first, and of it UTF8_STRING, which every toolkit serves as the program holds the text:
// GTK 2 and 3 turn each line break into CRLF in the text/plain types (MIME's rule for text), Qt,
// GTK 4, the browsers, LibreOffice and Emacs serve the same bytes in both. Latin-1 before TEXT,
// which an X11 owner may answer in ISO 2022 (COMPOUND_TEXT).
constexpr TextForm kTextForms[] = {{"UTF8_STRING", false},
                                   {"text/plain;charset=utf-8", false},
                                   {"text/plain", false},
                                   {"STRING", true},
                                   {"TEXT", false}};

}  // namespace

std::span<const TextForm> textForms() {
    return kTextForms;
}

const TextForm* preferredTextForm(const std::vector<std::string>& types) {
    const auto* form = std::find_if(std::begin(kTextForms), std::end(kTextForms), [&](auto& f) {
        return std::find(types.begin(), types.end(), f.type) != types.end();
    });
    return form == std::end(kTextForms) ? nullptr : form;
}

}  // namespace tavelo::platform
