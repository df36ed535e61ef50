// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PasswordToolRounds.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavelo::test {

// Checks, through GoogleTest, that the clipboard under test reads ordinary copies and conceals
// those of password tools. Both longer checks first have expectOrdinaryCopyRead place a readable
// copy, whose process they hold while the tool copies, then hand the tool's process to
// expectConcealedCopy. That one notes the change count before it pumps, so the event loop must not
// have turned since the tool started, or the change it waits for is already counted.
void expectConcealedCopy(platform::Clipboard& clipboard, std::unique_ptr<Process> copier,
                         const Pump& pump) {
    const auto before = clipboard.changeCount();
    pump([&] { return clipboard.changeCount() != before; }, kColdStart);
    // A failure returns from here at once, which still destroys the copier, as it is held by
    // value.
    ASSERT_NE(clipboard.changeCount(), before) << "the copy was seen; " << copier->errors();
    EXPECT_FALSE(clipboard.plainText());
    // A helper that cannot be traced while a password tool runs is kept out too.
    const auto verdict = clipboard.verdict();
    EXPECT_TRUE(verdict == platform::CopyVerdict::PasswordTool ||
                verdict == platform::CopyVerdict::UnknownSource)
        << static_cast<int>(verdict);
}

std::unique_ptr<Process> expectOrdinaryCopyRead(
    platform::Clipboard& clipboard, PasswordTools& tools, const std::string& text,
    PasswordTools::Launch launch, const std::map<std::string, std::string>& environment,
    const Pump& pump) {
    auto copier = tools.copyWithHelper(text, launch, environment);
    pump([&] { return clipboard.plainText() == text; }, kColdStart);
    std::string types;
    for (const auto& type : clipboard.types().value_or(std::vector<std::string>{})) {
        types += type + " ";
    }
    // Compared again because pump does not say whether the text came or the time ran out.
    EXPECT_EQ(clipboard.plainText(), text) << "types: " << types << copier->errors();
    return copier;
}

void expectPasswordToolCopiesConcealed(platform::Clipboard& clipboard, PasswordTools& tools,
                                       const std::map<std::string, std::string>& environment,
                                       const Pump& pump, int rounds) {
    using Launch = PasswordTools::Launch;
    for (const auto tool : PasswordTools::kTools) {
        for (const auto launch : {Launch::ShellJob, Launch::WrapperScript}) {
            for (int round = 0; round < rounds; ++round) {
                // The label doubles as the copied text, such as "pass -c, shell job, round 0", so
                // that each round waits for a text no earlier round has copied.
                const std::string what = std::string(name(tool)) + ", " + name(launch) +
                                         ", round " + std::to_string(round);
                SCOPED_TRACE(what);
                auto ordinary =
                    expectOrdinaryCopyRead(clipboard, tools, what, launch, environment, pump);
                expectConcealedCopy(clipboard, tools.copyPassword(tool, launch, environment), pump);
                // A failed ASSERT leaves only the function it stands in, so the loops have to look
                // for it themselves to stop.
                if (::testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

void expectConcealedWhenLookedAtLate(platform::Clipboard& clipboard, PasswordTools& tools,
                                     const std::map<std::string, std::string>& environment,
                                     const Pump& pump, const std::vector<std::string>& reader,
                                     const std::function<bool()>& helperForked) {
    for (const auto tool : PasswordTools::kTools) {
        SCOPED_TRACE(name(tool));
        const auto ordinary = expectOrdinaryCopyRead(
            clipboard, tools, "ordinary", PasswordTools::Launch::ShellJob, environment, pump);
        auto copier = tools.copyPassword(tool, PasswordTools::Launch::ShellJob, environment);
        const std::string secret = PasswordTools::secret(tool);
        // The reader is a separate program, so the copy is confirmed without pump. helperForked is
        // asked only once the output equals the password exactly, with no newline added.
        ASSERT_TRUE(
            eventually([&] { return run(reader, environment).output == secret && helperForked(); },
                       kColdStart))
            << copier->errors();
        expectConcealedCopy(clipboard, std::move(copier), pump);
    }
}

}  // namespace tavelo::test
