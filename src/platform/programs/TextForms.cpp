// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/TextForms.h"

#include <algorithm>
#include <iterator>

namespace tavelo::platform {
namespace {

// UTF-8 first; Latin-1 before TEXT, which an X11 owner may answer in ISO 2022 (COMPOUND_TEXT).
constexpr TextForm kTextForms[] = {{"text/plain;charset=utf-8", false},
                                   {"UTF8_STRING", false},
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
