// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavelo::platform {

// Global screen coordinates in points, origin at the bottom-left of the primary screen, y
// growing upward, the same on every system; backends convert at their edge.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;  // bottom-left corner
    Size size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width * 0.5; }
    double midY() const { return origin.y + size.height * 0.5; }

    // A point on the left or bottom edge is inside, one on the right or top edge outside.
    bool contains(Point p) const {
        return size.width > 0 && size.height > 0 && p.x >= minX() && p.x < maxX() &&
               p.y >= minY() && p.y < maxY();
    }
    // The mouse test: the bottom edge is outside and the top edge inside, so a mouse on the
    // edge shared by two stacked screens belongs to exactly one of them.
    bool containsMouse(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y > minY() && p.y <= maxY();
    }
};

struct Screen {
    Rect frame;
    Rect visibleFrame;  // the part windows may use: without panels and docks
};

}  // namespace tavelo::platform
