// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CopyingPrograms.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace tavelo::test {
namespace fs = std::filesystem;

namespace {

// The text as a JavaScript string: a page puts it into its text area, where an HTML text would
// lose a first line break and its carriage returns.
std::string javaScriptString(const std::string& text) {
    std::string quoted = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else if (c == '<') {
            quoted += "\\u003c";  // never a closing script tag
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// A page whose text area holds `text` and has the keyboard focus; its title says so.
fs::path pageHolding(const std::string& text, const fs::path& folder) {
    const fs::path page = folder / "page.html";
    writeFile(page,
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>cargando</title></head>"
              "<body><textarea id=\"t\" rows=\"20\" cols=\"80\"></textarea><script>"
              "const t = document.getElementById('t'); t.value = " +
                  javaScriptString(text) +
                  "; t.focus(); t.setSelectionRange(0, 0); document.title = 'listo';"
                  "</script></body></html>\n");
    return page;
}

fs::path fileHolding(const std::string& text, const fs::path& folder) {
    const fs::path file = folder / "texto.txt";
    writeFile(file, text);
    return file;
}

// The settings of a first start that would ask something or open more than the file.
void quietFirefoxProfile(const fs::path& profile) {
    fs::create_directories(profile);
    writeFile(profile / "user.js",
              "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
              "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
              "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
              "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
              "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
              "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n"
              "user_pref(\"app.update.auto\", false);\n");
}

void quietLibreOfficeProfile(const fs::path& profile) {
    fs::create_directories(profile / "user");
    writeFile(profile / "user" / "registrymodifications.xcu",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
              "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
              "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop "
              "oor:name=\"ShowTipOfTheDay\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
              "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"FirstRun\" "
              "oor:op=\"fuse\"><value>false</value></prop></item>\n"
              "</oor:items>\n");
}

const std::vector<std::string> kSelectAllCopy{"ctrl+a", "ctrl+c"};
const std::vector<std::string> kSelectAllDelete{"ctrl+a", "Delete"};
// Emacs: the whole buffer as the region, then M-w (kill-ring-save), which copies to the
// clipboard; Delete removes an active region without putting it anywhere.
const std::vector<std::string> kEmacsCopy{"ctrl+x", "h", "alt+w"};
const std::vector<std::string> kEmacsDelete{"ctrl+x", "h", "Delete"};

}  // namespace

std::vector<CopyingProgram> copyingPrograms() {
    std::vector<CopyingProgram> programs;
    const auto add = [&](CopyingProgram program) { programs.push_back(std::move(program)); };
    add({.name = "Mousepad",
         .windowClass = "mousepad",
         .appId = "org.xfce.mousepad",
         .package = "mousepad",
         .copyKeys = kSelectAllCopy,
         .clearKeys = kSelectAllDelete});
    add({.name = "GnomeTextEditor",
         .windowClass = "gnome-text-editor",
         .appId = "org.gnome.TextEditor",
         .package = "gnome-text-editor",
         .copyKeys = kSelectAllCopy,
         .clearKeys = kSelectAllDelete,
         .dropsLastLineBreak = true});
    add({.name = "FeatherPad",
         .windowClass = "FeatherPad",
         .appId = "featherpad",
         .package = "featherpad",
         .copyKeys = kSelectAllCopy,
         .clearKeys = kSelectAllDelete});
    add({.name = "EmacsGtk",
         .windowClass = "Emacs",
         .appId = "emacs",
         .package = "emacs-gtk",
         .nativeOnWayland = false,
         .otherBuilds = {"emacs-lucid", "emacs-pgtk"},
         .copyKeys = kEmacsCopy,
         .clearKeys = kEmacsDelete,
         .titleCountsCharacters = true});
    add({.name = "EmacsLucid",
         .windowClass = "Emacs",
         .appId = "emacs",
         .package = "emacs-lucid",
         .nativeOnWayland = false,
         .otherBuilds = {"emacs-gtk", "emacs-pgtk"},
         .copyKeys = kEmacsCopy,
         .clearKeys = kEmacsDelete,
         .titleCountsCharacters = true});
    // The pure GTK build is for Wayland.
    add({.name = "EmacsPgtk",
         .windowClass = "Emacs",
         .appId = "emacs",
         .package = "emacs-pgtk",
         .onX11 = false,
         .otherBuilds = {"emacs-gtk", "emacs-lucid"},
         .copyKeys = kEmacsCopy,
         .clearKeys = kEmacsDelete,
         .titleCountsCharacters = true});
    add({.name = "LibreOfficeWriter",
         .windowClass = "libreoffice-writer",
         .appId = "libreoffice-writer",
         .package = "libreoffice-writer",
         .copyKeys = kSelectAllCopy,
         .clearKeys = kSelectAllDelete,
         .dropsLastLineBreak = true});
    add({.name = "FirefoxEsr",
         .windowClass = "Navigator",
         .appId = "firefox-esr",
         .package = "firefox-esr",
         .copyKeys = kSelectAllCopy,
         .clearKeys = kSelectAllDelete});
    add({.name = "Chromium",
         .windowClass = "Chromium",
         .appId = "chromium",
         .package = "chromium",
         .copyKeys = kSelectAllCopy,
         .clearKeys = kSelectAllDelete});
    return programs;
}

namespace {

bool packageInstalled(const std::string& package) {
    return run({"dpkg-query", "-W", "-f", "${Status}", package}).output == "install ok installed";
}

}  // namespace

bool CopyingProgram::writesCopiesInOneGo() const {
    return package == "featherpad" &&
           run({"sh", "-c", "ldd \"$(command -v featherpad)\" | grep -q libQt5Gui"}).status == 0;
}

bool CopyingProgram::installed() const {
    return packageInstalled(package);
}

bool CopyingProgram::anotherBuildInstalled() const {
    return std::any_of(otherBuilds.begin(), otherBuilds.end(), packageInstalled);
}

std::string CopyingProgram::held(const std::string& text) const {
    return dropsLastLineBreak && text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
}

std::string CopyingProgram::titleHolding(const std::string& held) const {
    const auto characters = std::count_if(held.begin(), held.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // the first byte of each
    });
    return "chars:" + std::to_string(characters);
}

std::unique_ptr<Process> CopyingProgram::start(const std::string& text, const fs::path& folder,
                                               std::map<std::string, std::string> environment,
                                               bool wayland) const {
    // A home of its own for each start: what one start keeps (a session to restore) is not
    // the next one's business.
    fs::create_directories(folder / "home");
    environment["HOME"] = folder / "home";
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        environment.erase(name);
    }
    const bool asWaylandClient = wayland && nativeOnWayland;
    if (!asWaylandClient) {
        environment.erase("WAYLAND_DISPLAY");
    }
    environment["GDK_BACKEND"] = asWaylandClient ? "wayland" : "x11";
    // Qt chooses as on a user's desktop: Qt 5 runs through Xwayland on GNOME (it would write a
    // copy of over 64 KiB into the shell's pipe, which is not blocking, only in part), Qt 6 as a
    // Wayland program.
    if (asWaylandClient) {
        environment.erase("QT_QPA_PLATFORM");
        environment["XDG_SESSION_TYPE"] = "wayland";
    } else {
        environment["QT_QPA_PLATFORM"] = "xcb";
    }
    environment["MOZ_ENABLE_WAYLAND"] = asWaylandClient ? "1" : "0";
    environment["SAL_USE_VCLPLUGIN"] = "gtk3";
    environment["LANG"] = "C.UTF-8";
    // A desktop has its accessibility bus from the login on; here a program's first start
    // would have the session bus start one while the test waits.
    environment["NO_AT_BRIDGE"] = "1";
    std::vector<std::string> command;
    if (package == "mousepad") {
        command = {"mousepad", "--disable-server", fileHolding(text, folder)};
    } else if (package == "gnome-text-editor") {
        command = {"gnome-text-editor", "--standalone", "--ignore-session",
                   fileHolding(text, folder)};
    } else if (package == "featherpad") {
        command = {"featherpad", "--standalone", fileHolding(text, folder)};
    } else if (package.starts_with("emacs-")) {
        // The title set after every command: Emacs would redraw a title format only later.
        // Started as its users start whichever build they have: `emacs`.
        command = {"emacs", "-Q", fileHolding(text, folder), "--eval",
                   "(progn (defun count-in-title () (set-frame-parameter nil 'title (format "
                   "\"chars:%d\" (buffer-size)))) (add-hook 'post-command-hook #'count-in-title) "
                   "(count-in-title))"};
    } else if (package == "libreoffice-writer") {
        quietLibreOfficeProfile(folder / "profile");
        command = {"libreoffice",
                   "--writer",
                   "--norestore",
                   "--nologo",
                   "-env:UserInstallation=file://" + (folder / "profile").string(),
                   "--infilter=Text (encoded):UTF8,LF,,,",
                   fileHolding(text, folder)};
    } else if (package == "firefox-esr") {
        quietFirefoxProfile(folder / "profile");
        command = {"firefox-esr",      "--no-remote",
                   "--new-instance",   "--profile",
                   folder / "profile", "file://" + pageHolding(text, folder).string()};
    } else if (package == "chromium") {
        command = {"chromium",
                   "--user-data-dir=" + (folder / "profile").string(),
                   "--no-first-run",
                   "--no-default-browser-check",
                   "--disable-gpu",
                   "--disable-background-networking",
                   "--disable-component-update",
                   "--disable-sync",
                   std::string("--ozone-platform=") + (asWaylandClient ? "wayland" : "x11")};
        if (::geteuid() == 0) {
            command.push_back("--no-sandbox");  // it will not start as root otherwise
        }
        command.push_back("file://" + pageHolding(text, folder).string());
    }
    return std::make_unique<Process>(command, environment);
}

}  // namespace tavelo::test
