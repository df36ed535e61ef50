// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file/JsonEncoder.h"

#include "platform/file/JsonEscapes.h"

namespace tavelo::platform {
namespace {

// Turns the defaults into indented JSON, passed to a sink in pieces, so the whole text is in
// memory only if the sink gathers it. The extra list goes first, then the other values, each as a
// string, a list or its kept JSON text. Strings are cut only at bytes that need an escape, and the
// runs between are passed on as views of the given text, without a copy.
void encodeString(std::string_view text, const std::function<void(std::string_view)>& sink) {
    static constexpr char kHex[] = "0123456789abcdef";
    sink("\"");
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Clean words only move i on; they stay in the run that began at runStart. A word with a
        // hit, or a tail under eight bytes, is looked at byte by byte.
        while (i + 8 <= text.size() && !wordNeedsEscape(text.data() + i)) {
            i += 8;
        }
        if (i >= text.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        sink(text.substr(runStart, i - runStart));
        switch (c) {
            case '"':
                sink("\\\"");
                break;
            case '\\':
                sink("\\\\");
                break;
            case '\n':
                sink("\\n");
                break;
            case '\r':
                sink("\\r");
                break;
            case '\t':
                sink("\\t");
                break;
            default: {
                const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                sink(std::string_view(escaped, sizeof escaped));
            }
        }
        // The next run starts after the escaped byte, which must not be written a second time.
        runStart = i + 1;
    }
    sink(text.substr(runStart));
    sink("\"");
}

template <typename List>
void encodeList(const List& list, const std::function<void(std::string_view)>& sink) {
    sink("[");
    for (std::size_t i = 0; i < list.size(); ++i) {
        sink(i == 0 ? "\n    " : ",\n    ");
        encodeString(list[i], sink);
    }
    sink(list.empty() ? "]" : "\n  ]");
}

}  // namespace

void encodeJson(const DefaultsValues& values, std::string_view extraKey, const TextList* extraList,
                const std::function<void(std::string_view)>& sink) {
    sink("{");
    bool firstMember = true;
    const auto member = [&](std::string_view key) {
        sink(firstMember ? "\n  " : ",\n  ");
        firstMember = false;
        encodeString(key, sink);
        sink(": ");
    };
    if (extraList != nullptr) {
        member(extraKey);
        encodeList(*extraList, sink);
    }
    for (const auto& [key, value] : values) {
        // The list given by the caller replaces a stored value of the same key; writing both would
        // put the key in the object twice.
        if (extraList != nullptr && key == extraKey) {
            continue;
        }
        member(key);
        if (const auto* text = std::get_if<std::string>(&value)) {
            encodeString(*text, sink);
        } else if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
            encodeList(*list, sink);
        } else {
            sink(std::get<OtherJson>(value).json);
        }
    }
    sink("\n}\n");
}

std::string encodeJson(const DefaultsValues& values) {
    std::string out;
    // With no extra list the empty key is never looked at.
    encodeJson(values, {}, nullptr, [&](std::string_view piece) { out.append(piece); });
    return out;
}

}  // namespace tavelo::platform
