// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Clipboard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "history/ClipboardStore.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeLog.h"
#include "platform/qt/QtMainLoop.h"
#include "support/ClipboardWatch.h"
#include "support/PasswordToolRounds.h"
#include "support/X11Probe.h"
#include "support/XServer.h"

namespace tavelo::platform {
namespace {

using namespace std::chrono_literals;
using test::Process;
using test::XServer;

class X11ClipboardTest : public ::testing::Test {
protected:
    static constexpr std::size_t kMaxText = 4 << 20;

    void SetUp() override {
        clipboard = X11Clipboard::create(log, {.timeLimit = 300ms, .maxTextBytes = kMaxText},
                                         x.display().c_str());
        ASSERT_TRUE(clipboard);
    }

    // Runs the event loop until `condition` holds; returns the longest single pass of the loop.
    template <typename Condition>
    std::chrono::microseconds pumpUntil(Condition condition, std::chrono::milliseconds limit = 5s) {
        std::chrono::microseconds longest{0};
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < end) {
            const auto start = std::chrono::steady_clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - start));
            std::this_thread::sleep_for(1ms);
        }
        return longest;
    }

    // Another client takes the clipboard; returns once our snapshot of it is complete.
    void copyAndWait(const std::string& text) {
        const auto before = clipboard->changeCount();
        x.copy(text);
        pumpUntil([&] { return clipboard->changeCount() != before; });
        ASSERT_NE(clipboard->changeCount(), before);
    }

    std::unique_ptr<Process> startOwner(std::vector<std::string> arguments) {
        return x.takeClipboard(CLIPBOARD_OWNER_BINARY, std::move(arguments));
    }

    // What another client reads while our event loop serves it.
    std::string pasteWhilePumping(const std::string& target = "UTF8_STRING",
                                  const std::string& selection = "clipboard") {
        Process xclip({"xclip", "-o", "-selection", selection, "-t", target}, x.environment());
        pumpUntil([&] { return !xclip.running(); }, 20s);
        return xclip.output();
    }

    XServer x;
    FakeLog log;
    std::unique_ptr<X11Clipboard> clipboard;
};

TEST_F(X11ClipboardTest, ContentPresentAtStartIsNotFetched) {
    XServer other;
    other.copy("before");
    auto late = X11Clipboard::create(log, {.timeLimit = 300ms}, other.display().c_str());
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(late->changeCount(), 0);
    EXPECT_FALSE(late->plainText());
}

TEST_F(X11ClipboardTest, SnapshotsTheNewOwnersTextAndTargets) {
    const std::string texts[] = {
        "plain", "multi\nline\r\n  with \u00f1 and \U0001F600\n",
        std::string(3 << 20, 'L') + "\u00e9"};  // large: sent in INCR chunks
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        copyAndWait(text);
        EXPECT_EQ(clipboard->plainText(), text);
        ASSERT_TRUE(clipboard->types());
        EXPECT_NE(std::find(clipboard->types()->begin(), clipboard->types()->end(), "UTF8_STRING"),
                  clipboard->types()->end());
    }
}

TEST_F(X11ClipboardTest, ATextPastTheLimitIsNotFetchedButItsSizeIsKnown) {
    // Sent whole in one property, and in INCR chunks (xclip sends large texts so).
    const std::size_t sizes[] = {kMaxText + 1, 9 << 20};
    for (const auto size : sizes) {
        SCOPED_TRACE(size);
        copyAndWait(std::string(size, 'o'));
        EXPECT_FALSE(clipboard->plainText());
        ASSERT_TRUE(clipboard->plainTextSize());
        EXPECT_GT(*clipboard->plainTextSize(), kMaxText);
    }
    copyAndWait("small again");
    EXPECT_EQ(clipboard->plainTextSize(), 11u);
}

TEST_F(X11ClipboardTest, InvalidUtf8IsDecodedWithReplacementCharacters) {
    copyAndWait("ok\xff\xfe!");
    EXPECT_EQ(clipboard->plainText(), "ok\uFFFD\uFFFD!");
}

TEST_F(X11ClipboardTest, MarkedContentIsKeptOutAndItsTextIsNeverFetched) {
    const std::string cases[] = {"org.nspasteboard.ConcealedType", "org.nspasteboard.TransientType",
                                 "x-kde-passwordManagerHint"};
    // Each owner leaves when the next takes the selection; none is stopped while it owns it.
    std::vector<std::unique_ptr<Process>> owners;
    for (const auto& target : cases) {
        SCOPED_TRACE(target);
        const auto before = clipboard->changeCount();
        owners.push_back(startOwner({"--target", target, "--text", "hunter2"}));
        pumpUntil([&] { return clipboard->changeCount() != before; });
        EXPECT_EQ(clipboard->verdict(), CopyVerdict::Marked);
        EXPECT_FALSE(clipboard->plainText());
        EXPECT_FALSE(clipboard->plainTextSize()) << "the secret was read";
    }
}

TEST_F(X11ClipboardTest, CopiesOfPasswordToolsThatMarkNothingCountAsConcealed) {
    // Stand-ins: a program of that name, and a script of that name that has a helper hold the
    // clipboard (as pass -c has xclip).
    const auto folder = std::filesystem::path(test::makeTemporaryDirectory());
    std::filesystem::copy_file(CLIPBOARD_OWNER_BINARY, folder / "keepassxc-cli");
    test::writeFile(folder / "pass", std::string("\"") + CLIPBOARD_OWNER_BINARY + "\" \"$@\"\n");
    const std::vector<std::string> owners[] = {
        {(folder / "keepassxc-cli").string(), "--text", "pw-cli"},
        {"/bin/sh", (folder / "pass").string(), "--text", "pw-pass"},
        {CLIPBOARD_OWNER_BINARY, "--text", "not a secret"},
    };
    std::vector<std::unique_ptr<Process>> running;
    for (const auto& argv : owners) {
        SCOPED_TRACE(argv.back());
        const auto before = clipboard->changeCount();
        running.push_back(std::make_unique<Process>(argv, x.environment()));
        ASSERT_TRUE(test::eventually([&] { return running.back()->output() == "ready\n"; },
                                     test::kColdStart));
        pumpUntil([&] { return clipboard->changeCount() != before; });
        const bool secret = argv.back() != "not a secret";
        EXPECT_EQ(clipboard->plainText().has_value(), !secret);
        EXPECT_EQ(clipboard->verdict(),
                  secret ? CopyVerdict::PasswordTool : CopyVerdict::Recordable);
    }
    std::filesystem::remove_all(folder);
}

// Debian's keepassxc-cli and pass, as users start them, with xclip holding the copy.
class X11PasswordToolTest : public X11ClipboardTest {
protected:
    const test::Pump pump = [this](const std::function<bool()>& condition,
                                   std::chrono::milliseconds limit) {
        pumpUntil(condition, limit);
    };
    test::PasswordTools tools;
};

TEST_F(X11PasswordToolTest, CopiesOfPasswordToolsAreNeverFetchedAndOrdinaryHelperCopiesAre) {
    test::expectPasswordToolCopiesConcealed(*clipboard, tools, x.environment(), pump, 4);
}

TEST_F(X11PasswordToolTest, ACopyLookedAtOnlyOnceTheHelpersParentHasEndedIsConcealed) {
    // The losing order, forced: the event loop runs only once the process the X server recorded
    // for the owner (xclip before it forked) is gone.
    test::X11Probe probe(x.display());
    test::expectConcealedWhenLookedAtLate(
        *clipboard, tools, x.environment(), pump, {"xclip", "-o", "-selection", "clipboard"}, [&] {
            const auto recorded = probe.clipboardOwnerProcess();
            return recorded && !std::filesystem::exists("/proc/" + std::to_string(*recorded));
        });
}

TEST_F(X11PasswordToolTest, AHelperThatCutItsTiesIsRecordedUnlessAPasswordToolRuns) {
    // The key agent of the user's session closes itself to its user, as password tools do; it
    // is none, and what runs beside it is recorded.
    const auto keyAgent = test::startKeyAgent();
    // xsel forks into the background, into a session of its own, alone in it: nothing tells
    // who started it.
    std::vector<std::unique_ptr<test::BackgroundProcess>> helpers;
    const auto copyWithXsel = [&](const std::string& text) {
        const auto before = clipboard->changeCount();
        helpers.push_back(std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{"xsel", "--clipboard", "--input"}, x.environment(), text));
        ASSERT_TRUE(helpers.back()->pid()) << helpers.back()->errors();
        pumpUntil([&] { return clipboard->changeCount() != before; }, test::kColdStart);
        ASSERT_NE(clipboard->changeCount(), before) << helpers.back()->errors();
    };
    copyWithXsel("suelta");
    EXPECT_EQ(clipboard->plainText(), "suelta");

    auto tool = tools.copyPassword(test::PasswordTools::Tool::KeePassXC,
                                   test::PasswordTools::Launch::ShellJob, x.environment());
    pumpUntil([&] { return clipboard->verdict() == CopyVerdict::PasswordTool; }, test::kColdStart);
    ASSERT_EQ(clipboard->verdict(), CopyVerdict::PasswordTool) << tool->errors();
    copyWithXsel("mientras");
    EXPECT_FALSE(clipboard->plainText()) << "while a password tool runs, it may be its copy";
    EXPECT_EQ(clipboard->verdict(), CopyVerdict::UnknownSource);

    tool.reset();
    copyWithXsel("despu\u00e9s");
    EXPECT_EQ(clipboard->plainText(), "despu\u00e9s");
}

TEST_F(X11ClipboardTest, OwnersOfferingOnlyLatin1TextAreRead) {
    const auto before = clipboard->changeCount();
    auto owner = startOwner({"--latin1", "Espa\u00f1a, caf\u00e9 \u00bfs\u00ed?"});
    pumpUntil([&] { return clipboard->changeCount() != before; });
    EXPECT_EQ(clipboard->plainText(), "Espa\u00f1a, caf\u00e9 \u00bfs\u00ed?");
}

TEST_F(X11ClipboardTest, OwnerWithoutTextGivesNoPlainText) {
    const auto before = clipboard->changeCount();
    auto owner = startOwner({"--target", "image/png"});
    pumpUntil([&] { return clipboard->changeCount() != before; });
    EXPECT_NE(clipboard->changeCount(), before);
    EXPECT_FALSE(clipboard->plainText());
}

TEST_F(X11ClipboardTest, HungOwnerNeverBlocksTheLoopAndYieldsNoText) {
    const auto before = clipboard->changeCount();
    auto owner = startOwner({"--hang"});
    // While the fetch waits for an owner that never answers, the loop goes on with other work:
    // here, a timer's ticks before the fetch gives up.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10ms);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { ticks += clipboard->changeCount() == before; });
    ticker.start();
    const auto longestPass = pumpUntil([&] { return clipboard->changeCount() != before; });
    EXPECT_NE(clipboard->changeCount(), before) << "the fetch gives up in the end";
    EXPECT_GE(ticks, 3) << "the loop ran other work meanwhile";
    EXPECT_FALSE(clipboard->plainText());
    // Reported, not asserted: timing belongs to the benchmarks.
    std::printf("hung owner: %d timer ticks during the fetch, longest event-loop pass %lld us\n",
                ticks, static_cast<long long>(longestPass.count()));
}

// An owner that a new copy overtakes while it is asked for its text still answers: that copy is
// read to its end and recorded before the new one, each on its own (the history looks when told).
TEST_F(X11ClipboardTest, ACopyOvertakenWhileItsTextIsAskedForIsRecordedBeforeTheNextOne) {
    // Alone, and patient enough for the next copy to start while the first waits for its answer.
    clipboard.reset();
    auto patient = X11Clipboard::create(log, {.timeLimit = 20s}, x.display().c_str());
    FakeDefaultsStore defaults;
    QtMainLoop loop;
    auto store = ClipboardStore::create(*patient, defaults, loop, log, 50, kMaxText);
    auto slow = startOwner({"--text", "primero", "--answer-once-replaced"});
    pumpUntil([&] { return slow->output() == "ready\nasked\n"; });
    ASSERT_EQ(slow->output(), "ready\nasked\n");
    x.copy("segundo");
    pumpUntil([&] { return store->items().size() == 2; }, 20s);
    EXPECT_EQ(store->items(), (std::vector<std::string>{"segundo", "primero"})) << slow->errors();
}

// A request for the text that reaches the server after the next copy took the clipboard goes to
// that copy's owner, whose answer no fetch wants. It is taken to its end all the same: xclip
// answers one reader at a time, and left waiting it would never answer for its own copy.
TEST_F(X11ClipboardTest, AnAnswerOfTheNextOwnerNoFetchWantsIsTakenSoItsOwnCopyIsRead) {
    clipboard.reset();
    auto patient =
        X11Clipboard::create(log, {.timeLimit = 3s, .maxTextBytes = kMaxText}, x.display().c_str());
    auto first = startOwner({"--text", "primero", "--slow-targets"});
    pumpUntil([&] { return first->output() == "ready\nasked\n"; });
    ASSERT_EQ(first->output(), "ready\nasked\n");
    // The loop stands still until the answer and the next copy both wait for it, so that the
    // first copy's text is asked for after the second took the clipboard.
    ASSERT_TRUE(test::eventually([&] { return first->output() == "ready\nasked\nanswered\n"; }));
    const std::string second = "segundo " + std::string(1 << 20, 's');
    x.copy(second);
    pumpUntil([&] { return patient->plainText() == second; }, 10s);
    const auto text = patient->plainText();
    EXPECT_TRUE(text == second) << (text ? text->substr(0, 12) : "no text");
}

// An owner that serves one reader at a time in INCR chunks (xclip) takes any deletion on a window
// it watches for the reader's, so another reader's deletion makes it write its next chunk over
// one we have not read yet. The losing order forced: the owner writes chunk N at once after chunk
// N - 1, once. The text is never taken with a part missing, which would make an entry of a
// fragment (the last chunk alone was the newest entry once); it is asked for again, whole.
TEST_F(X11ClipboardTest, AChunkWrittenOverBeforeItWasReadIsNoPartOfAText) {
    constexpr std::size_t kChunk = 32 * 1024;
    std::string text;
    for (int i = 0; text.size() < 3 * kChunk + 1; ++i) {
        text += "trozo " + std::to_string(i) + "\n";
    }
    text.resize(3 * kChunk + 1);  // three chunks and a last one of a single byte
    text.back() = '9';
    // The second chunk over the first, the last over the third, the end over the last. Each
    // owner ends once the next has taken the clipboard, which leaves it to the next.
    std::vector<std::unique_ptr<Process>> owners;
    for (const int overwritten : {1, 3, 4}) {
        SCOPED_TRACE(overwritten);
        const auto before = clipboard->changeCount();
        owners.push_back(startOwner({"--text", text, "--incr", std::to_string(kChunk),
                                     "--overwrite-chunk", std::to_string(overwritten)}));
        pumpUntil([&] { return clipboard->changeCount() != before; }, 10s);
        const auto read = clipboard->plainText();
        EXPECT_TRUE(read == text) << (read ? std::to_string(read->size()) + " bytes" : "no text");
    }
}

// Owners that misbehave, by fault or on purpose (tests/helpers/hostile_owner): every transfer
// has an end, nothing one offers is kept, and the next ordinary copy is recorded.
class HostileOwnerTest : public X11ClipboardTest {
protected:
    std::unique_ptr<Process> hostile(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), HOSTILE_OWNER_BINARY);
        auto owner = std::make_unique<Process>(arguments, x.environment());
        // Making 100,000 atoms first takes a while on a busy machine.
        EXPECT_TRUE(test::eventually([&] { return owner->output().starts_with("ready\n"); },
                                     test::kColdStart))
            << owner->errors();
        return owner;
    }
    // The chunks it said it sent, the newest count.
    static long chunksSent(Process& owner) {
        const std::string output = owner.output();
        const auto line = output.rfind("chunks ");
        return line == std::string::npos ? 0 : std::stol(output.substr(line + 7));
    }
    void expectTheNextCopyRecorded() {
        const auto before = clipboard->changeCount();
        x.copy("la siguiente");
        pumpUntil([&] { return clipboard->plainText() == "la siguiente"; }, 5s);
        EXPECT_EQ(clipboard->plainText(), "la siguiente");
        EXPECT_NE(clipboard->changeCount(), before);
    }
};

// Past the size limit the transfer is not taken any further: the owner, which sends its next
// chunk whenever one is taken, soon sends none. (What it sends meanwhile is taken away unread
// for a while, as from any owner left serving a fetch given up: how much depends on the
// machine's pace.)
TEST_F(HostileOwnerTest, ATransferThatNeverEndsIsGivenUp) {
    const auto before = clipboard->changeCount();
    auto endless = hostile({"endless"});
    pumpUntil([&] { return clipboard->changeCount() != before; }, 10s);
    EXPECT_FALSE(clipboard->plainText());
    pumpUntil([] { return false; }, 3s);
    const long sent = chunksSent(*endless);
    pumpUntil([] { return false; }, 2s);
    EXPECT_EQ(chunksSent(*endless), sent) << "the owner still sends";
    expectTheNextCopyRecorded();
}

// An owner that sends a byte now and then, never silent for long, is given up by the time it
// takes in all; and a later copy is not held back by it for longer than a silence would.
TEST_F(HostileOwnerTest, ATrickleIsGivenUpAndHoldsBackNoLaterCopy) {
    clipboard.reset();
    clipboard = X11Clipboard::create(
        log, {.timeLimit = 300ms, .mostTime = 2s, .maxTextBytes = kMaxText}, x.display().c_str());
    auto trickle = hostile({"trickle", "100"});
    pumpUntil([&] { return chunksSent(*trickle) > 0; }, 5s);
    ASSERT_GT(chunksSent(*trickle), 0) << "the trickle has begun";
    expectTheNextCopyRecorded();
    auto another = hostile({"trickle", "100"});
    const auto before = clipboard->changeCount();
    pumpUntil([&] { return clipboard->changeCount() != before; }, 10s);
    EXPECT_FALSE(clipboard->plainText());
    EXPECT_NE(log.text().find("took more than 2 s"), std::string::npos) << log.text();
}

// A copy offered in a hundred thousand made-up types is not read, and their names are kept
// nowhere.
TEST_F(HostileOwnerTest, AFloodOfTypesIsNotRead) {
    const auto before = clipboard->changeCount();
    auto flood = hostile({"flood", "100000"});
    pumpUntil([&] { return clipboard->changeCount() != before; }, 20s);
    EXPECT_FALSE(clipboard->plainText());
    EXPECT_FALSE(clipboard->types()) << "no names read";
    EXPECT_NE(log.text().find("offered in 100002 types"), std::string::npos) << log.text();
    expectTheNextCopyRecorded();
}

// A third client answers for a slow owner with its own text, as the owner's own answer would
// look: it is not the owner Tavelo asked, and what it wrote is not taken.
TEST_F(HostileOwnerTest, AnAnswerForgedByAnotherClientIsNotTaken) {
    auto forger = hostile({"forge", "falsificado"});
    const auto before = clipboard->changeCount();
    auto owner = startOwner({"--text", "verdadero", "--slow-text", "200"});
    pumpUntil([&] { return clipboard->changeCount() != before; }, 5s);
    EXPECT_EQ(clipboard->plainText(), "verdadero") << forger->output();
    EXPECT_NE(forger->output().find("forged"), std::string::npos) << "the forger answered";
}

// Told once of each write of another client, when what it wrote can be read; never of our own.
TEST_F(X11ClipboardTest, TellsTheWatcherOfEachOtherClientsWriteOnceItIsReadable) {
    test::ClipboardWatch watch(*clipboard);
    ASSERT_TRUE(watch.watching);
    copyAndWait("uno");
    copyAndWait(std::string(kMaxText + 1, 'o'));
    auto hung = startOwner({"--hang"});
    pumpUntil([&] { return watch.told.size() == 3; });
    hung.reset();  // its owner gone, the clipboard is empty
    pumpUntil([&] { return watch.told.size() == 4; });
    watch.expectToldOfTheOtherProgramsCopies(*clipboard, kMaxText);

    clipboard->clearContents();
    clipboard->setPlainText("nuestro");
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(watch.told.size(), 4u) << "our own writes are not told";
}

TEST_F(X11ClipboardTest, WrittenTextIsServedByteForByteUntilAnotherClientTakesIt) {
    const std::string texts[] = {"line one\nline two\n\u00f1and\u00fa \U0001F4CB",
                                 std::string(5 << 20, 'x') + "\nend"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size());
        const auto before = clipboard->changeCount();
        clipboard->clearContents();
        clipboard->setPlainText(text);
        EXPECT_NE(clipboard->changeCount(), before);
        EXPECT_EQ(clipboard->plainText(), text);
        EXPECT_EQ(pasteWhilePumping(), text);
        EXPECT_EQ(pasteWhilePumping("text/plain;charset=utf-8"), text);
    }
    const auto written = clipboard->changeCount();
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(clipboard->changeCount(), written) << "our own ownership is not a new change";

    copyAndWait("someone else");
    EXPECT_EQ(clipboard->plainText(), "someone else");
}

// For the terminals that paste only the primary selection.
TEST_F(X11ClipboardTest, ThePrimarySelectionOffersTheWrittenTextWhileItIsOurs) {
    const std::string text = "pick \u00f1\nsecond line";
    clipboard->setPlainText(text);
    const auto written = clipboard->changeCount();
    ASSERT_TRUE(clipboard->offerAsPrimary());
    EXPECT_EQ(pasteWhilePumping("UTF8_STRING", "primary"), text);
    EXPECT_EQ(clipboard->changeCount(), written) << "the primary selection is no clipboard change";

    copyAndWait("someone else");
    EXPECT_FALSE(clipboard->offerAsPrimary()) << "the clipboard's text is no longer ours to give";
    EXPECT_EQ(pasteWhilePumping("UTF8_STRING", "primary"), text) << "what it offered stays";
}

}  // namespace
}  // namespace tavelo::platform
