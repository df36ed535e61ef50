// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandClipboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "common/Utf8.h"
#include "platform/programs/CopySource.h"
#include "platform/programs/TextForms.h"
#include "platform/qt/LaterOnLoop.h"
#include "platform/qt/RetireNotifier.h"

namespace tavelo::platform {
namespace {

// Among the types of what we offer, so that the compositor's announcement of our own source is
// told from another program's copy.
constexpr std::string_view kOwnType = "application/x-tavelo-entry";

// One list serves newSource and the record of our own content in setPlainText, so what is
// announced and what is remembered stay the same.
constexpr std::string_view kOfferedTypes[] = {
    "text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING", kOwnType};

bool has(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

// Null when the compositor lacks data-control or a seat. connected_ is still false during the
// roundtrip, so selection takes note of the offer already there and returns before looking at it;
// set any earlier, that old content would be fetched as a new copy.
std::unique_ptr<WaylandClipboard> WaylandClipboard::create(WaylandConnection& connection, Log& log,
                                                           Limits limits) {
    if (connection.dataControl() == nullptr || connection.seat() == nullptr) {
        return nullptr;
    }
    std::unique_ptr<WaylandClipboard> clipboard(new WaylandClipboard(connection, log, limits));
    // The selection present now is announced at once; it is never fetched.
    connection.roundtrip();
    clipboard->connected_ = true;
    return clipboard;
}

WaylandClipboard::WaylandClipboard(WaylandConnection& connection, Log& log, Limits limits)
    : connection_(connection),
      protocol_(connection.dataControl()),
      log_(log),
      limits_(limits),
      judge_(log),
      fetches_(
          judge_, [this](auto... told) { othersContentReady(std::move(told)...); },
          [this](std::chrono::milliseconds wait, std::function<void()> task) {
              laterOnLoop(&context_, wait, std::move(task));
          },
          limits.timeLimit) {
    device_ = protocol_->getDevice(connection.seat(), *this);
    // Two single-shot timers: nextOfferLook_ spaces out the looks at new offers, and lookAgain_
    // repeats the judgement of the newest fetch when the source was not clear.
    nextOfferLook_.setSingleShot(true);
    QObject::connect(&nextOfferLook_, &QTimer::timeout, [this] { lookAtNewOffer(); });
    lookAgain_.setSingleShot(true);
    lookAgain_.setInterval(CopyJudge::kReplacedHelperEnds);
    // Any later copy would have stopped the timer.
    QObject::connect(&lookAgain_, &QTimer::timeout, [this] { judgeAndAsk(fetches_.newest()); });
}

// The notifier goes before its descriptor is closed, so it never watches a closed or reused
// number.
WaylandClipboard::Fetch::~Fetch() {
    readable.reset();  // never from within its own signal: a fetch read to its end retired it
    if (fd >= 0) {
        ::close(fd);
    }
}

WaylandClipboard::~WaylandClipboard() {
    cancelFetches();
    for (auto& transfer : transfers_) {
        ::close(transfer.fd);
    }
    for (auto* source : {source_, primarySource_}) {
        if (source != nullptr) {
            protocol_->destroySource(source);
        }
    }
    // Calls the protocol directly because our own destroyOffer erases from offers_, which would
    // break this loop.
    for (const auto& [offer, types] : offers_) {
        protocol_->destroyOffer(offer);
    }
    if (device_ != nullptr) {
        protocol_->destroyDevice(device_);
    }
    connection_.flush();
}

void WaylandClipboard::newOffer(wl_proxy* offer) {
    offers_[offer] = {};
}

// The types arrive one by one after newOffer and before the offer is named as a selection, so the
// list is complete by the time selection reads it.
void WaylandClipboard::offerType(wl_proxy* offer, const char* type) {
    offers_[offer].emplace_back(type);
}

void WaylandClipboard::primarySelection(wl_proxy* offer) {
    // The primary selection is not watched.
    if (offer != nullptr) {
        destroyOffer(offer);
    }
}

void WaylandClipboard::finished() {
    log_.write("The compositor ended clipboard access; copies are no longer recorded");
    protocol_->destroyDevice(device_);
    // With no device, setPlainText still notes the text as ours but offers it to nobody, and
    // offerAsPrimary returns false.
    device_ = nullptr;
}

void WaylandClipboard::selection(wl_proxy* offer) {
    if (current_ != nullptr && current_ != offer) {
        // The text of the offer replaced comes on through its pipe, where it was asked for.
        lookAgain_.stop();
        // A fetch without a pipe has not asked for its text and could only do so through the offer
        // destroyed next.
        fetches_.giveUp([](const Fetch& fetch) { return fetch.fd < 0; });
        destroyOffer(current_);
    }
    current_ = offer;
    offerWaiting_ = false;
    if (!connected_) {
        return;
    }
    if (offer == nullptr) {
        // The clipboard is empty now, and a keeper may offer it again. Once told so, the watcher
        // need not be told again before another offer is looked at.
        const bool told = !fetches_.empty() && fetches_.newest().ownerWent;
        // Nothing is reported if there was no content to lose. Otherwise the loss goes through
        // fetches_ as a fetch that is done at once, without types or a pipe.
        if ((holdsContent() || !fetches_.empty()) && !told) {
            judge_.ownerWent();
            auto& went = fetches_.start();
            went.ownerWent = true;
            fetches_.done(went);
        }
        return;
    }
    // Both tests count: when source_ is null, an offer with our type is not from a source we hold
    // now, and it is looked at like any other copy.
    if (source_ != nullptr && has(offers_[offer], kOwnType)) {
        return;  // our own write, already counted
    }
    offerWaiting_ = true;
    // While the timer runs, the offer just waits for it. If A, B and C arrive in that time, only C
    // is looked at, since current_ has moved on to it.
    if (!nextOfferLook_.isActive()) {
        lookAtNewOffer();
    }
}

void WaylandClipboard::lookAtNewOffer() {
    if (!offerWaiting_ || current_ == nullptr) {
        return;
    }
    if (const auto wait = offerChanges_.waitForNextLook()) {
        nextOfferLook_.start(*wait);
        return;
    }
    // Cleared only once the look really happens; the early return above leaves it set, or the
    // timer would find nothing to do.
    offerWaiting_ = false;
    auto& fetch = fetches_.start();
    // A copy, because the entry in offers_ goes with the offer while the fetch may still be
    // reading its pipe.
    fetch.types = offers_[current_];
    fetch.timeLimit.setSingleShot(true);
    QObject::connect(&fetch.timeLimit, &QTimer::timeout,
                     [this, &fetch] { finishFetch(fetch, std::nullopt); });
    fetch.mostTime.setSingleShot(true);
    QObject::connect(&fetch.mostTime, &QTimer::timeout, [this, &fetch] {
        log_.write("A copy was not recorded: its program took more than " +
                   std::to_string(limits_.mostTime.count() / 1000) + " s to give its text");
        finishFetch(fetch, std::nullopt);
    });
    // Runs from the first look to the end and is never restarted, so it also bounds a source that
    // keeps sending a little at a time.
    fetch.mostTime.start(limits_.mostTime);
    judgeAndAsk(fetch);
}

void WaylandClipboard::connectionLost() {
    // Every proxy went with the connection; what they stood for is let go of here alone.
    cancelFetches();
    nextOfferLook_.stop();
    offerWaiting_ = false;
    for (const auto& [offer, types] : offers_) {
        wl_proxy_destroy(offer);
    }
    offers_.clear();
    current_ = nullptr;
    for (auto** source : {&source_, &primarySource_}) {
        if (*source != nullptr) {
            wl_proxy_destroy(*source);
            *source = nullptr;
        }
    }
    if (device_ != nullptr) {
        wl_proxy_destroy(device_);
        device_ = nullptr;
    }
    for (auto& transfer : transfers_) {
        // The notifier is retired before its descriptor is closed.
        retire(transfer.writable);
        ::close(transfer.fd);
    }
    transfers_.clear();
    ownSelectionPending_ = false;
    // May stay null for a while: clearContents, setPlainText and offerAsPrimary use it only behind
    // a source_ or device_ that is set, and both were cleared above.
    protocol_ = nullptr;
}

// connected_ stays true from create, so the selection announced to the new device is looked at,
// unlike the one present at the start.
void WaylandClipboard::reconnected() {
    protocol_ = connection_.dataControl();
    if (protocol_ == nullptr || connection_.seat() == nullptr) {
        log_.write("The compositor no longer offers clipboard access; copies are not recorded");
        return;
    }
    // What is on the clipboard now may have been copied while the connection was down: it is
    // a copy like the next.
    device_ = protocol_->getDevice(connection_.seat(), *this);
    connection_.flush();
}

// Runs once for a new offer and again each time lookAgain_ fires. Each run ends in one of three
// ways: another look is timed, the fetch is finished without text, or a pipe is opened and
// readFetch takes over.
void WaylandClipboard::judgeAndAsk(Fetch& fetch) {
    // Data-control names no source: a password tool's helper (wl-copy) is told by the helpers
    // that run now. A secret is never brought into this process.
    const CopyDisplay display{"WAYLAND_DISPLAY", connection_.socketPath()};
    // Stays 0 if the judge rules without asking for the source, and then no further look is timed.
    std::size_t helpers = 0;
    fetch.ruling = judge_.judge(*fetch.types, [&] {
        const auto& processes = processes_.look();
        helpers = helpersRunning(processes, display);
        return copySource(processes, std::nullopt, display);
    });
    // With several helpers running, one may belong to the copy just replaced and be about to end,
    // so the ruling waits. If the most looks were 3, looks of 0, 1 and 2 would each time another
    // one, and at 3 the ruling would stand.
    if (fetch.ruling.verdict == CopyVerdict::PasswordTool && helpers > 1 &&
        fetch.looks < CopyJudge::kMostLooksAtSource) {
        ++fetch.looks;
        lookAgain_.start();
        return;
    }
    if (fetch.ruling.verdict != CopyVerdict::Recordable) {
        finishFetch(fetch, std::nullopt);
        return;
    }
    const TextForm* form = preferredTextForm(*fetch.types);
    // Only our end does not block: the source writes as it always does, and many stop at the
    // first short write.
    int pipe[2];
    if (form == nullptr || ::pipe2(pipe, O_CLOEXEC) != 0) {
        finishFetch(fetch, std::nullopt);
        return;
    }
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    // Our copy of the write end has to be closed after this. While it is open, the read never
    // comes to an end of file, and even a complete text would run into the time limit.
    protocol_->receive(current_, std::string(form->type).c_str(), pipe[1]);
    connection_.flush();
    ::close(pipe[1]);
    // From here on the fetch no longer needs its offer, and selection tells this by the descriptor
    // not being negative.
    fetch.fd = pipe[0];
    fetch.latin1 = form->latin1;
    fetch.readable = std::make_unique<QSocketNotifier>(fetch.fd, QSocketNotifier::Read);
    QObject::connect(fetch.readable.get(), &QSocketNotifier::activated,
                     [this, &fetch] { readFetch(fetch); });
    fetch.timeLimit.start(limits_.timeLimit);
}

void WaylandClipboard::readFetch(Fetch& fetch) {
    char buffer[64 * 1024];
    fetch.timeLimit.start();  // the time limit is on silence, not on the size of the text
    while (true) {
        const ssize_t read = ::read(fetch.fd, buffer, sizeof buffer);
        if (read > 0) {
            fetch.bytes.append(buffer, static_cast<std::size_t>(read));
            // Checked after each read, so the size reported can pass the limit by up to one
            // buffer. With a limit of 100000, two full reads of 65536 give 131072, and that is the
            // size passed on.
            if (fetch.bytes.size() > limits_.maxTextBytes) {
                // At least this much; the rest is never read.
                finishFetch(fetch, std::nullopt, fetch.bytes.size());
                return;
            }
            continue;
        }
        // End of file: the source has closed its end, and the text is complete. An empty text is
        // still a text here, not nullopt.
        if (read == 0) {
            finishFetch(fetch, std::move(fetch.bytes));
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        // EAGAIN only means the pipe is empty for now, and the notifier calls again. Another error
        // ends the fetch and drops what was read so far.
        if (errno != EAGAIN) {
            finishFetch(fetch, std::nullopt);
        }
        return;
    }
}

// The one way a looked-at offer's fetch ends, with text or without. It can run inside the
// notifier's or a timer's own signal, so the notifier is retired rather than deleted here.
void WaylandClipboard::finishFetch(Fetch& fetch, std::optional<std::string> text,
                                   std::optional<std::size_t> sizeOfUnread) {
    fetch.timeLimit.stop();
    fetch.mostTime.stop();
    retire(fetch.readable);
    if (fetch.fd >= 0) {
        ::close(fetch.fd);
        // Keeps the destructor from closing the same number again, which by then may belong to
        // another file.
        fetch.fd = -1;
    }
    if (text) {
        // The text leaves here as UTF-8 either way: a Latin-1 byte E9 becomes C3 A9, and text
        // already said to be UTF-8 is made valid.
        text = fetch.latin1 ? latin1ToUtf8(*text) : toValidUtf8(std::move(*text));
    }
    fetch.text = std::move(text);
    fetch.sizeOfUnread = sizeOfUnread;
    fetch.bytes.clear();
    fetches_.done(fetch);
}

void WaylandClipboard::cancelFetches() {
    // Stopped along with the fetches, as its handler asks for the newest one and there is none
    // after the clear.
    lookAgain_.stop();
    fetches_.clear();
}

void WaylandClipboard::destroyOffer(wl_proxy* offer) {
    // current_ is not touched; selection, which may pass it in, sets it right afterwards.
    offers_.erase(offer);
    protocol_->destroyOffer(offer);
}

void WaylandClipboard::clearContents() {
    // A copy still being read is dropped first, so that it cannot turn up after the clear.
    cancelFetches();
    if (source_ != nullptr) {
        protocol_->destroySource(source_);
        source_ = nullptr;
    }
    ownContentCleared();
    if (device_ != nullptr) {
        // A null source leaves the selection empty.
        protocol_->setSelection(device_, nullptr);
        connection_.flush();
    }
}

void WaylandClipboard::setPlainText(const std::string& text) {
    cancelFetches();
    if (source_ != nullptr) {
        protocol_->destroySource(source_);
        source_ = nullptr;
    }
    // Shared, not overwritten: a transfer still running holds the text it began with, so its
    // reader gets that one whole and no mix of old and new.
    sourceText_ = std::make_shared<const std::string>(text);
    judge_.wrote(text);
    ownContent(std::vector<std::string>(std::begin(kOfferedTypes), std::end(kOfferedTypes)), text);
    if (device_ == nullptr) {
        return;
    }
    source_ = newSource();
    protocol_->setSelection(device_, source_);
    connection_.flush();
}

// The types are all offered before the caller sets the source as a selection, as the protocol
// forbids adding any later.
wl_proxy* WaylandClipboard::newSource() {
    auto* source = protocol_->createSource(*this);
    for (const auto type : kOfferedTypes) {
        protocol_->offer(source, std::string(type).c_str());
    }
    return source;
}

bool WaylandClipboard::offerAsPrimary() {
    if (source_ == nullptr || device_ == nullptr || !protocol_->hasPrimarySelection()) {
        return false;
    }
    if (primarySource_ != nullptr) {
        protocol_->destroySource(primarySource_);
    }
    // A source can be set as a selection only once, so the primary selection gets one of its own.
    // Its text is held apart too, and a later setPlainText does not change it.
    primarySource_ = newSource();
    primaryText_ = sourceText_;
    protocol_->setPrimarySelection(device_, primarySource_);
    // Waits until the compositor has handled the request, so the text can be pasted from the
    // primary selection once this returns true.
    return connection_.roundtrip();
}

// The descriptor is ours to close. For a source we no longer hold it is closed unwritten, and the
// reader sees an empty end of file.
void WaylandClipboard::send(wl_proxy* source, int fd) {
    if ((source != source_ && source != primarySource_) || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        ::close(fd);
        return;
    }
    auto& transfer = transfers_.emplace_back();
    transfer.fd = fd;
    transfer.text = source == primarySource_ ? primaryText_ : sourceText_;
    transfer.writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(transfer.writable.get(), &QSocketNotifier::activated,
                     [this, &transfer] { writeTransfer(transfer); });
    // Tried at once without waiting for the notifier. The transfer may be finished and removed by
    // this call, so it is not used afterwards.
    writeTransfer(transfer);
}

// Goes on from offset at each call. With 100000 bytes and room for 65536 in the pipe, the first
// call writes 65536 and returns on EAGAIN, and a later one writes the other 34464. An empty text
// skips the loop and just closes the pipe.
void WaylandClipboard::writeTransfer(Transfer& transfer) {
    while (transfer.offset < transfer.text->size()) {
        const ssize_t written = ::write(transfer.fd, transfer.text->data() + transfer.offset,
                                        transfer.text->size() - transfer.offset);
        if (written > 0) {
            transfer.offset += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            return;  // the reader is slow: the notifier calls again
        } else {
            break;  // the reader went away
        }
    }
    retire(transfer.writable);
    ::close(transfer.fd);
    // Found by address, as two transfers may carry the same text. The reference is dead after this
    // line.
    transfers_.remove_if([&](const Transfer& t) { return &t == &transfer; });
}

// The compositor no longer uses this source. The pointer is cleared before the source is
// destroyed, so that setPlainText or clearContents will not destroy it a second time; running
// transfers keep their text.
void WaylandClipboard::cancelled(wl_proxy* source) {
    if (source == source_) {
        source_ = nullptr;
    }
    if (source == primarySource_) {
        primarySource_ = nullptr;
    }
    protocol_->destroySource(source);
}

}  // namespace tavelo::platform
