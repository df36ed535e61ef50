// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/Process.h"

namespace tavelo::test {

// What a user copies: accents, an emoji, a tab, three lines and a last line break.
inline const std::string kShortCopy =
    "l\u00ednea uno\tcon tab\nl\u00ednea dos \U0001F600\nl\u00ednea tres\n";

// A program people copy from, as Debian ships it: how it starts holding a text, the keys it
// selects all and copies with, and what it holds of a text given to it.
struct CopyingProgram {
    std::string name{};  // for test names
    // Its window's names: one of its X11 WM_CLASS, and its Wayland app id.
    std::string windowClass{};
    std::string appId{};
    // The Debian package that has it.
    std::string package{};
    // Runs on X11 as well, and on Wayland as a client of its own (else through Xwayland).
    bool onX11 = true;
    bool nativeOnWayland = true;
    // Another build of the same program, which excludes this one from a system (Emacs's).
    std::vector<std::string> otherBuilds{};
    // Key combinations in xdotool's names: select everything it holds and copy it; and select
    // everything and delete it.
    std::vector<std::string> copyKeys{};
    std::vector<std::string> clearKeys{};
    // What it holds of `text` once given it: editors that keep a file's last line break out of
    // the buffer (GNOME Text Editor), and LibreOffice, where it ends the last paragraph, hold the
    // text without it.
    bool dropsLastLineBreak = false;
    // Its window's title tells how many characters it holds, as started here ("chars:N"): a
    // program whose copy keys are several (Emacs's C-x h M-w) must not get them while a paste
    // is still on its way, which would come between them.
    bool titleCountsCharacters = false;

    // Starts it holding `text`, with its home and settings in `folder` (a fresh profile), in
    // `environment` (an X11 or Wayland session's); `wayland`: as a Wayland client.
    std::unique_ptr<Process> start(const std::string& text, const std::filesystem::path& folder,
                                   std::map<std::string, std::string> environment,
                                   bool wayland) const;
    std::string held(const std::string& text) const;
    // Its window's title once it holds `held`, where its title counts characters.
    std::string titleHolding(const std::string& held) const;
    // Whether it writes a copy into a pipe with one write, which GNOME Shell's pipe, not
    // blocking, takes only 64 KiB of (Qt 5 as a Wayland program).
    bool writesCopiesInOneGo() const;
    // Whether this suite has it; whether it has one of its other builds instead.
    bool installed() const;
    bool anotherBuildInstalled() const;
};

// Mousepad (GTK 3), GNOME Text Editor (GTK 4), FeatherPad (Qt), Emacs (its GTK, Lucid and pure
// GTK builds, one to a system), LibreOffice Writer, Firefox ESR and Chromium.
std::vector<CopyingProgram> copyingPrograms();

inline std::ostream& operator<<(std::ostream& out, const CopyingProgram& program) {
    return out << program.name;
}

}  // namespace tavelo::test
