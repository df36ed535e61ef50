// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/xdg/DesktopEntry.h"

namespace tavelo::platform {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string quoteArgument(std::string_view argument) {
    std::string quoted;
    const bool needsQuotes = argument.find_first_of(kReserved) != std::string_view::npos;
    if (needsQuotes) {
        quoted += '"';
    }
    for (const char c : argument) {
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        // Doubled whether or not the argument is quoted.
        if (c == '%') {
            quoted += '%';  // a literal '%' is written twice, else it reads as a field code
        }
        quoted += c;
    }
    if (needsQuotes) {
        quoted += '"';
    }
    return quoted;
}

std::string escapeValue(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

// /opt/a$b becomes "/opt/a\$b" after quoting, and "/opt/a\\$b" after escaping, which doubles the
// backslash.
std::string desktopExecValue(std::string_view program) {
    return escapeValue(quoteArgument(program));
}

bool desktopEntryIsHidden(std::string_view content) {
    bool inMainGroup = false;
    while (!content.empty()) {
        const auto end = content.find('\n');
        const auto line = trimmed(content.substr(0, end));
        // On a last line without a newline `end` is npos, so the whole rest is dropped and the
        // loop ends.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (inMainGroup && equals != std::string_view::npos &&
            trimmed(line.substr(0, equals)) == "Hidden") {
            // The first Hidden key in the group decides, and only the exact lower-case word counts
            // as true.
            return trimmed(line.substr(equals + 1)) == "true";
        }
    }
    return false;
}

}  // namespace tavelo::platform
