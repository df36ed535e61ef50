// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/xdg/DesktopEntry.h"
#include "platform/xdg/XdgAutostart.h"
#include "support/Process.h"

namespace tavelo::platform {
namespace {

// Checks how a path becomes an Exec value, how an entry's text is read for Hidden, and how an
// autostart entry behaves on disk. The first two work on strings alone. The last takes one
// XdgAutostart object through enabling, hiding, removal and a failure, so its steps depend on the
// file left by the step before.
TEST(DesktopEntryTest, ExecQuotesAndEscapesThePath) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/tavelo", "/usr/bin/tavelo"},
        {"/opt/my apps/tavelo", "\"/opt/my apps/tavelo\""},
        {"/home/o'neil/tavelo", "\"/home/o'neil/tavelo\""},
        {"/a \"quoted\" dir/tavelo", "\"/a \\\\\"quoted\\\\\" dir/tavelo\""},
        {"/cost$/tavelo", "\"/cost\\\\$/tavelo\""},
        {"/back\\slash/tavelo", "\"/back\\\\\\\\slash/tavelo\""},
        {"/100%/tavelo", "/100%%/tavelo"},
    };
    for (const auto& [path, exec] : cases) {
        // Two layers of escaping add up: quoting turns $ into \$, and the string value then
        // doubles the backslash, giving \\$. A lone backslash becomes two, then four. A percent
        // sign is doubled, since Exec would otherwise read a field code.
        EXPECT_EQ(desktopExecValue(path), exec) << path;
    }
}

TEST(DesktopEntryTest, HiddenOnlyInTheMainGroup) {
    EXPECT_TRUE(desktopEntryIsHidden("[Desktop Entry]\nName=x\nHidden=true\n"));
    EXPECT_TRUE(desktopEntryIsHidden("[Desktop Entry]\n Hidden = true \n"));
    EXPECT_FALSE(desktopEntryIsHidden("[Desktop Entry]\nHidden=false\n"));
    EXPECT_FALSE(desktopEntryIsHidden("[Desktop Entry]\nName=x\n[Other]\nHidden=true\n"));
    EXPECT_FALSE(desktopEntryIsHidden(""));
}

TEST(DesktopEntryTest, AutostartEntryIsWrittenRemovedAndReadBack) {
    const std::filesystem::path folder = test::makeTemporaryDirectory();
    const auto entry = folder / "autostart" / "tavelo.desktop";
    XdgAutostart login(entry, "/opt/my apps/tavelo");
    EXPECT_FALSE(login.enabled());
    // An empty result means success; a failure carries a message, as the blocked folder below
    // shows.
    EXPECT_FALSE(login.enable());
    EXPECT_TRUE(login.enabled());
    const std::string content = test::readFile(entry);
    EXPECT_NE(content.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(content.find("\nExec=\"/opt/my apps/tavelo\"\n"), std::string::npos);
    if (test::run({"which", "desktop-file-validate"}).status == 0) {
        EXPECT_EQ(test::run({"desktop-file-validate", entry.string()}).status, 0);
    }

    // The file still exists but now counts as disabled, so enable() has to rewrite it, not merely
    // find it there.
    test::writeFile(entry, content + "Hidden=true\n");
    EXPECT_FALSE(login.enabled());
    EXPECT_FALSE(login.enable());
    EXPECT_TRUE(login.enabled());

    EXPECT_FALSE(login.disable());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(login.enabled());

    // A file where the folder should be: the change fails and says why.
    std::filesystem::remove_all(folder / "autostart");
    test::writeFile(folder / "autostart", "");
    const auto error = login.enable();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("autostart"), std::string::npos);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tavelo::platform
