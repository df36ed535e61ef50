// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace tavelo::platform {
namespace {

// The y (in Qt's coordinates) of the primary screen's bottom edge: y-up zero.
double baseline() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return 0;
    }
    const QRect frame = primary->geometry();
    // Not QRect::bottom(), which is y + height - 1 and would put every converted point one unit
    // off.
    return frame.y() + frame.height();
}

Rect toRect(const QRect& rect) {
    return {QtScreens::bottomLeftOf(rect), {double(rect.width()), double(rect.height())}};
}

}  // namespace

std::vector<Screen> QtScreens::screens() const {
    std::vector<Screen> result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        result.push_back({toRect(screen->geometry()), toRect(screen->availableGeometry())});
    }
    return result;
}

std::optional<std::size_t> QtScreens::mainScreen() const {
    const auto all = QGuiApplication::screens();
    // An index into the same list that screens() walks, so it can be used on that result; indexOf
    // gives -1 when the primary screen is not in it.
    const auto found = all.indexOf(QGuiApplication::primaryScreen());
    return found < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(found));
}

Point QtScreens::mouse() const {
    const QPoint position = QCursor::pos();
    return {double(position.x()), baseline() - position.y()};
}

Point QtScreens::bottomLeftOf(const QRectF& rect) {
    // With a primary screen 1080 high at y 0, a rectangle at y 100 and 200 high has its bottom at
    // 300, so its y-up origin is 780.
    return {rect.x(), baseline() - (rect.y() + rect.height())};
}

QPointF QtScreens::topLeftFor(Point origin, double height) {
    // The inverse of bottomLeftOf: 1080 - 780 - 200 gives back 100.
    return {origin.x, baseline() - origin.y - height};
}

}  // namespace tavelo::platform
