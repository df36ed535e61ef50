// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Mounts.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Process.h"

namespace tavelo::test {
namespace fs = std::filesystem;

namespace {

// A mount point as /proc/self/mountinfo writes it: space, tab, newline and backslash as octal
// escapes.
std::string unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash: "\040" is octal 40, which is 32, a space,
        // and i then skips the digits. A backslash nearer the end stays as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

}  // namespace

void unmountWithin(const fs::path& folder) {
    // Symbolic links are resolved because mountinfo lists real paths. The closing slash leaves out
    // the folder itself and its neighbours: /tmp/a takes in /tmp/a/doc but not /tmp/ab.
    const std::string inside = fs::weakly_canonical(folder).string() + "/";
    std::vector<std::string> points;
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        // The optional fields before " - " vary in number, so the type is found from the
        // separator, not by counting.
        const auto separator = line.find(" - ");
        const std::string type = separator == std::string::npos ? "" : line.substr(separator + 3);
        point = unescaped(point);
        if (point.starts_with(inside) && type.starts_with("fuse")) {
            points.push_back(point);
        }
    }
    // The innermost first.
    std::ranges::sort(points, std::greater{});
    // With -z even a busy mount is detached; a failure is not reported, and the rest are still
    // tried.
    for (const auto& point : points) {
        run({"fusermount3", "-u", "-z", point});
    }
}

}  // namespace tavelo::test
