// SPDX-License-Identifier: GPL-3.0-or-later
// Micro-benchmarks of the hot paths, on histories of 50 entries of 1 MB.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "history/ClipboardStore.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeLog.h"
#include "platform/fake/FakeMainLoop.h"
#include "platform/file/FileDefaultsStore.h"
#include "platform/file/JsonReader.h"
#include "popup/PopupModel.h"
#include "text/Preview.h"

namespace {

// Times the work behind a clipboard history: adding with a save, loading, decoding, searching,
// previewing and idle polling. Inputs come from seeded random text prepared outside the timed
// part, so a loop measures one step. The cases that need a saved file write it through
// FileDefaultsStore into a temporary folder of their own and remove it at the end, while the
// search and poll cases use FakeDefaultsStore. Loops that add or search alternate between two
// prepared values, so that no pass repeats the input of the one before.
constexpr std::size_t kNoEntryLimit = std::size_t(-1);

using namespace tavelo;

constexpr std::size_t kMegabyte = 1 << 20;

// Words of lower-case letters, so a three-letter query is found rarely but not never.
std::string randomText(std::size_t size, unsigned seed, std::size_t lineLength = 0) {
    // The same seed gives the same text on each run with one standard library; the distribution's
    // results may differ between libraries.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        // With lineLength 40, positions 39, 79 and so on become newlines, giving lines of 39
        // characters. The test for 0 comes first, because a remainder by zero is undefined.
        const bool lineEnd = lineLength != 0 && text.size() % lineLength == lineLength - 1;
        // Positions 6, 13, 20 and so on are spaces, so words have six letters, and a newline wins
        // where both fall together. Four of every seven positions can start a three-letter match,
        // so one given query of 26 × 26 × 26 is expected about 34 times in 1 MB.
        text += lineEnd ? '\n' : (text.size() % 7 == 6 ? ' ' : static_cast<char>(letter(random)));
    }
    return text;
}

std::vector<std::string> history(std::size_t count, std::size_t size) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < count; ++i) {
        // The index is the seed, so entries differ from each other and come out the same for each
        // benchmark.
        items.push_back(randomText(size, static_cast<unsigned>(i)));
    }
    return items;
}

void AddWithSave50x1MB(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "tavelo-bench-add";
    // A run that was stopped midway may have left its folder behind; removing one that does not
    // exist is no error.
    std::filesystem::remove_all(folder);
    platform::FakeLog log;
    platform::FileDefaultsStore defaults(folder / "defaults.json", log);
    // The history must be in the defaults before the store is created from them, or the adds would
    // start from an empty list.
    defaults.setStringList("clipHistory", history(50, kMegabyte));
    platform::FakeClipboard clipboard;
    platform::FakeMainLoop loop;
    auto store = ClipboardStore::create(clipboard, defaults, loop, log, 50, kNoEntryLimit);
    // These seeds lie outside the 0 to 49 used by history(), so neither text repeats a seeded
    // entry.
    const std::string texts[] = {randomText(kMegabyte, 1001), randomText(kMegabyte, 1002)};
    std::size_t next = 0;
    for (auto _ : state) {
        store->add(texts[next++ % 2]);
    }
    // The size of the last saved file stands for each pass, since every add puts in a text of the
    // same length. It must be read before the folder is removed.
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) *
        static_cast<int64_t>(std::filesystem::file_size(folder / "defaults.json")));
    std::filesystem::remove_all(folder);
}
// Real time decides the result, so time spent waiting for the disk counts as well as processor
// time.
BENCHMARK(AddWithSave50x1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A saved history of range(0) entries of range(1) MiB, written once.
std::filesystem::path savedHistory(const char* name, std::size_t count, std::size_t size) {
    const auto folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(folder);
    platform::FakeLog log;
    // The store is a temporary that is gone before the path is returned, so callers open the file
    // with a store of their own.
    platform::FileDefaultsStore(folder / "defaults.json", log)
        .setStringList("clipHistory", history(count, size));
    return folder / "defaults.json";
}

// Stream buffer iterators take every byte as it is, white space included. A file that cannot be
// opened gives an empty string.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The history read at start: the store made from the file, the list handed over.
void LoadHistory(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto size = static_cast<std::size_t>(state.range(1)) * kMegabyte;
    const auto file = savedHistory("tavelo-bench-load", count, size);
    platform::FakeLog log;
    for (auto _ : state) {
        // A new store in each pass keeps an earlier pass from answering for the file. Freeing the
        // store and the list at the end of the pass is timed too.
        platform::FileDefaultsStore defaults(file, log);
        auto list = defaults.stringList("clipHistory");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(file)));
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(LoadHistory)
    ->Args({50, 1})
    ->Args({50, 4})
    ->Args({50, 6})
    ->Args({50, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The full history's file decoded by the reader the store uses (range(0) 0), which takes the
// file's own shape directly, and by the general JSON reader alone (1).
void DecodeFullHistory(benchmark::State& state) {
    const auto file = savedHistory("tavelo-bench-decode", 50, kMegabyte);
    // The file is read once, before the loop, so the disk plays no part and both readers get the
    // same buffer.
    const auto json = platform::JsonBuffer::copyOf(readAll(file));
    for (auto _ : state) {
        auto decoded =
            state.range(0) == 0 ? platform::decodeJson(json) : platform::decodeJsonGenerally(json);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(json.text().size()));
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(DecodeFullHistory)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"general"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A history full of entries of range(0) MiB: one new entry added and the whole saved.
void AddWithSave50Large(benchmark::State& state) {
    // One number serves as both the entry size and the store's last argument, so entries sit
    // exactly at that size: an argument of 4 gives 4194304 bytes.
    const std::size_t kLimit = static_cast<std::size_t>(state.range(0)) * kMegabyte;
    const auto file = savedHistory("tavelo-bench-add-large", 50, kLimit);
    platform::FakeLog log;
    platform::FileDefaultsStore defaults(file, log);
    platform::FakeClipboard clipboard;
    platform::FakeMainLoop loop;
    auto store = ClipboardStore::create(clipboard, defaults, loop, log, 50, kLimit);
    const std::string texts[] = {randomText(kLimit, 4001), randomText(kLimit, 4002)};
    std::size_t next = 0;
    for (auto _ : state) {
        store->add(texts[next++ % 2]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(file)));
    std::filesystem::remove_all(file.parent_path());
}
// With three fixed passes the texts go in as first, second, first. At 8 MiB an entry, the history
// alone is 400 MiB.
BENCHMARK(AddWithSave50Large)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One copied text of 50 MB, added to an empty history and saved.
void AddWithSaveOne50MBText(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "tavelo-bench-add-one";
    std::filesystem::remove_all(folder);
    platform::FakeLog log;
    platform::FileDefaultsStore defaults(folder / "defaults.json", log);
    platform::FakeClipboard clipboard;
    platform::FakeMainLoop loop;
    auto store = ClipboardStore::create(clipboard, defaults, loop, log, 50, kNoEntryLimit);
    const std::string texts[] = {randomText(50 * kMegabyte, 3001),
                                 randomText(50 * kMegabyte, 3002)};
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Emptying the history is left out of the time; without it, later passes would also save
        // the text added before.
        store->clear();
        state.ResumeTiming();
        store->add(texts[next++ % 2]);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(AddWithSaveOne50MBText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The fakes are declared before the store and the model, so they are destroyed after them. The
// model shares the fixture's store, so a text added through the store is in the history the model
// searches.
struct SearchFixture {
    platform::FakeClipboard clipboard;
    platform::FakeDefaultsStore defaults;
    platform::FakeMainLoop loop;
    platform::FakeLog log;
    std::shared_ptr<ClipboardStore> store;
    std::unique_ptr<PopupModel> model;

    SearchFixture() {
        defaults.values["clipHistory"] = history(50, kMegabyte);
        store = ClipboardStore::create(clipboard, defaults, loop, log, 50, kNoEntryLimit);
        model = std::make_unique<PopupModel>(store, text::CaseInsensitiveSearch("es_ES"));
    }
};

// A query found early in most entries, and one found nowhere, which scans all 50 MB.
void Filtered3Letters50x1MB(benchmark::State& state) {
    SearchFixture fixture;
    // The two queries of a pair differ only in the case of the last letter: different strings with
    // the same matches. randomText() writes no digits, so "q9z" is found nowhere.
    const char* queries[2][2] = {{"qxz", "qxZ"}, {"q9z", "q9Z"}};
    const auto& pair = queries[state.range(0)];
    std::size_t next = 0;
    // This takes the first query of the pair, so the timed loop begins with the second and the
    // alternation has no repeat.
    fixture.model->setQuery(pair[next++ % 2]);
    benchmark::DoNotOptimize(fixture.model->filtered());  // the first search after a change folds
    for (auto _ : state) {
        // A new query each time, so the scan is not answered from the last one.
        state.PauseTiming();
        fixture.model->setQuery(pair[next++ % 2]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fixture.model->filtered());
    }
}
BENCHMARK(Filtered3Letters50x1MB)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"absent"})
    ->Unit(benchmark::kMillisecond);

// The query stays the same while the history changes before each pass, so the time is that of a
// search that can't reuse work done for the old list.
void FilteredFirstSearchAfterAChange50x1MB(benchmark::State& state) {
    SearchFixture fixture;
    fixture.model->setQuery("qxz");
    const std::string texts[] = {randomText(kMegabyte, 2001), randomText(kMegabyte, 2002)};
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.store->add(texts[next++ % 2]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fixture.model->filtered());
    }
}
BENCHMARK(FilteredFirstSearchAfterAChange50x1MB)->Unit(benchmark::kMillisecond);

// The row draws at most this much of the preview (see ClipRow::previewLayout).
constexpr std::size_t kRowPreviewBytes = 4096;

void PreviewOf1MBSingleLine(benchmark::State& state) {
    const std::string text = randomText(kMegabyte, 7);
    // Argument 0 previews without a limit and 1 stops at the row's 4096 bytes, which shows what
    // the limit saves on the same text.
    const std::size_t limit = state.range(0) == 0 ? std::string::npos : kRowPreviewBytes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text::preview(text, limit));
    }
}
BENCHMARK(PreviewOf1MBSingleLine)->Arg(0)->Arg(1)->ArgNames({"row"})->Unit(benchmark::kMicrosecond);

void PreviewOf1MBShortLines(benchmark::State& state) {
    // Lines of 40 bytes make about 26000 of them in 1 MB, of which the row's limit covers about
    // 102.
    const std::string text = randomText(kMegabyte, 8, 40);
    const std::size_t limit = state.range(0) == 0 ? std::string::npos : kRowPreviewBytes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text::preview(text, limit));
    }
}
BENCHMARK(PreviewOf1MBShortLines)->Arg(0)->Arg(1)->ArgNames({"row"})->Unit(benchmark::kMicrosecond);

// Nothing touches the clipboard or the history between ticks, so this is the standing cost of a
// poll that finds no news.
void PollWhenNothingChanged(benchmark::State& state) {
    platform::FakeClipboard clipboard;
    platform::FakeDefaultsStore defaults;
    platform::FakeMainLoop loop;
    platform::FakeLog log;
    auto store = ClipboardStore::create(clipboard, defaults, loop, log, 50, kNoEntryLimit);
    for (auto _ : state) {
        loop.advance(ClipboardStore::kPollInterval);  // one tick: one poll
    }
}
BENCHMARK(PollWhenNothingChanged)->Unit(benchmark::kNanosecond);

}  // namespace

// This defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
