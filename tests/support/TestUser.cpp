// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestUser.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/Process.h"

namespace tavelo::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Account {
    uid_t uid;
    gid_t gid;
};

Account accountNamed(const std::string& name) {
    // Test programs start side by side: one of them makes the user, the others find it made (or
    // the user database locked while it is written, and look again).
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (const passwd* user = ::getpwnam(name.c_str())) {
            return {user->pw_uid, user->pw_gid};
        }
        run({"useradd", "--user-group", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
             "/bin/bash", name});
        std::this_thread::sleep_for(50ms);
    }
    throw std::runtime_error("cannot make the test user " + name);
}

// The first test user whose lock no other process holds, with the lock taken. The lock's file
// stays open in this process and in what it starts (across exec), so that a user is not taken
// again while anything of the test that held it still runs.
std::string freeTestUser() {
    const fs::path locks = "/run/lock/tavelo-test-users";
    fs::create_directories(locks);
    for (int number = 1;; ++number) {
        const std::string name = number == 1 ? kTestUser : kTestUser + std::to_string(number);
        const int lock = ::open((locks / name).c_str(), O_RDWR | O_CREAT, 0600);
        if (lock < 0) {
            throw std::runtime_error("cannot open the lock of the test user " + name);
        }
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            return name;
        }
        ::close(lock);
    }
}

// Whether `account` may go through `folder` (and, with `read`, list it), by its mode bits.
bool opensTo(const fs::path& folder, const Account& account, bool read) {
    struct stat status;
    if (::stat(folder.c_str(), &status) != 0) {
        return false;
    }
    const mode_t wanted = read ? 5 : 1;  // r-x or --x
    const int shift = status.st_uid == account.uid ? 6 : status.st_gid == account.gid ? 3 : 0;
    return ((status.st_mode >> shift) & wanted) == wanted;
}

// The outermost folder on the way to `path` that `account` may not go through, if any.
std::optional<fs::path> closedOnTheWay(const fs::path& path, const Account& account) {
    fs::path walked = "/";
    for (const auto& part : path.relative_path()) {
        walked /= part;
        if (!opensTo(walked, account, walked == path)) {
            return walked;
        }
    }
    return std::nullopt;
}

// Shows the `reached` folders inside the closed folders above them, in a mount namespace of this
// process's own: each closed folder is covered by an open, empty one, into which the reached
// folders below it are bound.
void openTheWay(const std::vector<fs::path>& reached, const Account& account) {
    std::map<fs::path, std::vector<fs::path>> underClosed;
    for (const auto& path : reached) {
        const bool withinAnother = std::any_of(reached.begin(), reached.end(), [&](auto& other) {
            const auto relative = path.lexically_relative(other);
            return other != path && !relative.empty() && *relative.begin() != "..";
        });
        if (const auto closed = closedOnTheWay(path, account); closed && !withinAnother) {
            underClosed[*closed].push_back(path);
        }
    }
    if (underClosed.empty()) {
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        throw std::runtime_error("cannot make a mount namespace for the test user");
    }
    for (const auto& [closed, paths] : underClosed) {
        // Opened in this namespace, before the folder above them is covered.
        std::vector<int> folders;
        for (const auto& path : paths) {
            folders.push_back(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (::mount("tmpfs", closed.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
            throw std::runtime_error("cannot cover " + closed.string());
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            fs::create_directories(paths[i]);
            const std::string source = "/proc/self/fd/" + std::to_string(folders[i]);
            if (folders[i] < 0 || ::mount(source.c_str(), paths[i].c_str(), nullptr,
                                          MS_BIND | MS_REC, nullptr) != 0) {
                throw std::runtime_error("cannot show " + paths[i].string() + " to the test user");
            }
            ::close(folders[i]);
        }
    }
}

}  // namespace

void becomeTestUser(const std::vector<fs::path>& reached) {
    if (::getuid() != 0 || std::getenv("TAVELO_TEST_AS_ROOT") != nullptr) {
        return;
    }
    const std::string name = freeTestUser();
    const Account account = accountNamed(name);
    std::vector<fs::path> folders;
    for (const auto& path : reached) {
        folders.push_back(fs::weakly_canonical(path));
    }
    openTheWay(folders, account);
    if (::setgroups(1, &account.gid) != 0 || ::setgid(account.gid) != 0 ||
        ::setuid(account.uid) != 0 || ::getuid() != account.uid) {
        throw std::runtime_error("cannot become the test user " + name);
    }
    // A change of user leaves a process closed to its new user, as a password tool closes itself;
    // the test's own children would count as such a tool's.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    ::setenv("USER", name.c_str(), 1);
    ::setenv("LOGNAME", name.c_str(), 1);
}

}  // namespace tavelo::test
