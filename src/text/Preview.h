// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tavelo::text {

// The one-line form of an entry: white space and line breaks trimmed at both ends, each line
// break inside shown as " ↵ " (a CR LF pair, or a lone CR, counts as one break). At most
// `maxBytes` of the result are made (cut on a character boundary): a row shows only the
// beginning of a long entry, and the prefix is the same as that of the full preview.
std::string preview(std::string_view text, std::size_t maxBytes = std::string::npos);

}  // namespace tavelo::text
