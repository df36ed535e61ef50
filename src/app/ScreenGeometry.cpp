/*
 * Flips the y axis between Qt's global coordinates and y-up points, in both directions, with the
 * primary screen's bottom edge as zero. The baseline is read afresh for each conversion, so a
 * point kept across a change of primary screen refers to the new edge.
 */
#include "app/ScreenGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tavelo::geometry {
namespace {

// The y (in Qt's coordinates) of the primary screen's bottom edge: y-up zero.
double baseline() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return 0;
    }
    const QRect frame = primary->geometry();
    // Not QRect::bottom(), which is one less than y plus height.
    return frame.y() + frame.height();
}

// The y-up origin is the bottom edge: on a primary screen 1080 high at y 0, a rectangle at y 100
// and 200 high gets 1080 - 300 = 780.
popup::Rect toRect(const QRect& rect) {
    return {{static_cast<double>(rect.x()), baseline() - (rect.y() + rect.height())},
            {static_cast<double>(rect.width()), static_cast<double>(rect.height())}};
}

}  // namespace

std::vector<popup::Screen> screens() {
    std::vector<popup::Screen> result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        result.push_back({toRect(screen->geometry()), toRect(screen->availableGeometry())});
    }
    return result;
}

// Indexes the same list, in the same order, as screens(); empty when there is no primary screen.
std::optional<std::size_t> primaryScreenIndex() {
    const auto all = QGuiApplication::screens();
    const auto found = all.indexOf(QGuiApplication::primaryScreen());
    return found < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(found));
}

popup::Point mouse() {
    const QPoint position = QCursor::pos();
    return {static_cast<double>(position.x()), baseline() - position.y()};
}

popup::Point bottomLeftOf(const QRect& frame) {
    return {static_cast<double>(frame.x()), baseline() - (frame.y() + frame.height())};
}

// The inverse of bottomLeftOf, rounded to whole units: with a baseline of 1080, origin y 780 and
// height 200 give 100 again.
QPoint topLeftFor(popup::Point origin, QSize size) {
    return {static_cast<int>(std::lround(origin.x)),
            static_cast<int>(std::lround(baseline() - origin.y - size.height()))};
}

}  // namespace tavelo::geometry
