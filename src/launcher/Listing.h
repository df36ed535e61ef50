// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace tavelo {

// Writes the history as --list does: each entry its number (1 for the newest), a tab and its
// text, one line each, with the entry's line breaks and tabs written as \n, \r and \t; or, with
// `nulSeparated`, the text unchanged and a NUL after each record. False when `out` took it not.
// Without the toolkit: the `tavelo` command writes the running instance's listing itself.
bool writeListing(std::FILE* out, const std::vector<std::string_view>& entries, bool nulSeparated);

// The same, an entry at a time and its text in pieces as they come.
class ListingWriter {
public:
    ListingWriter(std::FILE* out, bool nulSeparated);
    ~ListingWriter();
    ListingWriter(const ListingWriter&) = delete;
    ListingWriter& operator=(const ListingWriter&) = delete;

    void entryBegins();
    void entryText(std::string_view piece);
    void entryEnds();
    // Whether `out` took not what was written so far.
    bool failed() const;
    // Writes what is still held; false when `out` took it not.
    bool finish();

private:
    struct Output;
    std::unique_ptr<Output> output_;
    bool nulSeparated_;
    std::size_t entries_ = 0;
};

}  // namespace tavelo
