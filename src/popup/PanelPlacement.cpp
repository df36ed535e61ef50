// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PanelPlacement.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tavelo::popup {
namespace {

std::string formatNumber(double value) {
    // Whole values print as integers, 120.0 as "120". The 1e15 bound keeps the cast to long long
    // in range, and it sends infinities to snprintf; NaN goes there too because it never equals
    // itself.
    if (value == std::floor(value) && std::abs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

}  // namespace

std::string formatPoint(Point p) {
    return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}";
}

Point parsePoint(std::string_view text) {
    double numbers[2] = {0, 0};
    int found = 0;
    std::size_t at = 0;
    while (found < 2 && at < text.size()) {
        const char c = text[at];
        const bool startsNumber = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
        if (!startsNumber) {
            ++at;
            continue;
        }
        double value = 0;
        // from_chars takes a leading minus but rejects a leading plus, so the plus is stepped over
        // first.
        const char* begin = text.data() + at + (c == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
        if (error == std::errc() && std::isfinite(value)) {
            numbers[found++] = value;
            at = static_cast<std::size_t>(end - text.data());
        } else {
            // A sign or dot that starts no number is skipped by one character, so "-x5" still
            // yields 5.
            ++at;
        }
    }
    return {numbers[0], numbers[1]};
}

std::optional<Point> panelOrigin(const std::optional<std::string>& savedOrigin,
                                 const std::vector<Screen>& screens, Point mouse,
                                 std::optional<std::size_t> mainScreen, Size panelFrame) {
    if (savedOrigin) {
        const Point saved = parsePoint(*savedOrigin);
        for (const auto& screen : screens) {
            if (screen.visibleFrame.contains(saved)) {
                return saved;
            }
        }
    }
    const Screen* chosen = nullptr;
    for (const auto& screen : screens) {
        if (screen.frame.containsMouse(mouse)) {
            chosen = &screen;
            break;
        }
    }
    if (chosen == nullptr && mainScreen && *mainScreen < screens.size()) {
        chosen = &screens[*mainScreen];
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    const Rect& visible = chosen->visibleFrame;
    // With midX 500, midY 400 and a 300 by 400 panel, the origin is x = 500 - 150 = 350 and y =
    // 400 - 200 + 80 = 280.
    return Point{visible.midX() - panelFrame.width * 0.5,
                 visible.midY() - panelFrame.height * 0.5 + 80};
}

}  // namespace tavelo::popup
