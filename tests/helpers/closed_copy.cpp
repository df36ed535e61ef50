// SPDX-License-Identifier: GPL-3.0-or-later
// A program that closes itself to its own user, as KeePassXC's programs do to keep their memory
// to themselves (the system then shows that user neither its program's file nor its
// environment), and has a clipboard helper copy a text, as a password tool does; it stands for
// the programs of no known name that do so. It waits to be stopped, as keepassxc-cli waits to
// clear the clipboard.
//   closed_copy                      closes itself and waits
//   closed_copy TEXT HELPER ARGS...  and runs HELPER ARGS... with TEXT on its standard input
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 || ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        std::fprintf(stderr, "usage: closed_copy [TEXT HELPER ARGS...]\n");
        return 2;
    }
    if (argc > 2) {
        int input[2];
        if (::pipe(input) != 0) {
            return 1;
        }
        const pid_t helper = ::fork();
        if (helper == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::close(input[0]);
            ::close(input[1]);
            ::execvp(argv[2], argv + 2);
            ::_exit(127);
        }
        ::close(input[0]);
        const std::size_t length = std::strlen(argv[1]);
        const bool written = ::write(input[1], argv[1], length) == static_cast<ssize_t>(length);
        ::close(input[1]);
        int status = 0;
        if (!written || helper < 0 || ::waitpid(helper, &status, 0) != helper ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return 1;
        }
    }
    std::printf("closed\n");
    std::fflush(stdout);
    ::pause();
    return 0;
}
