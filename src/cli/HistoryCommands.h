// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/ClipboardStore.h"
#include "platform/InstanceChannel.h"
#include "platform/LoginItem.h"

namespace tavelo {

// What a command line asks of the history and the login entry (clear, list, copy an entry back,
// login on or off), carried out the same way by the running Tavelo and, where none runs, by
// the command itself on the saved history.
platform::InstanceChannel::Answer carryOut(const platform::InstanceChannel::Request& request,
                                           ClipboardStore& store, platform::LoginItem& loginItem,
                                           platform::Log& log);

// The answer where no Tavelo runs to put an entry on the clipboard.
platform::InstanceChannel::Answer notRunningToCopy(std::int64_t entry);

}  // namespace tavelo
