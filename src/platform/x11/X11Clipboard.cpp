// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Clipboard.h"

#include <xcb/res.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "common/Utf8.h"
#include "platform/programs/CopySource.h"
#include "platform/programs/TextForms.h"
#include "platform/qt/LaterOnLoop.h"

namespace tavelo::platform {
namespace {

// X-Resource 1.2 tells which local process a client is.
bool hasClientIds(X11Connection& x) {
    const auto* extension = xcb_get_extension_data(x.get(), &xcb_res_id);
    if (extension == nullptr || !extension->present) {
        return false;
    }
    XcbReply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(x.get(), xcb_res_query_version(x.get(), 1, 2), nullptr));
    // Version 1.1 is refused; 1.2 and 2.0 pass, the minor number counting only within major
    // version 1.
    return version && (version->server_major > 1 ||
                       (version->server_major == 1 && version->server_minor >= 2));
}

// The processes that may own the selection here for programs that are no X clients: the
// Wayland compositor behind an Xwayland. The X server's socket names the process that made it,
// the compositor itself where it hands Xwayland its sockets (mutter, KWin), else the X server,
// whose parent is the compositor when it is an Xwayland.
std::vector<pid_t> serverSide(X11Connection& x) {
    std::vector<pid_t> processes;
    if (const auto made = peerProcess(x.fileDescriptor())) {
        processes.push_back(*made);
        if (const auto process = readProcess(*made); process && process->executable == "Xwayland") {
            processes.push_back(process->parent);
        }
    }
    return processes;
}

// A 5 MiB text, for example, goes out as 20 chunks of this size and then an empty one that ends
// it.
constexpr std::size_t kIncrementalChunkBytes = 256 * 1024;

// What we offer our own text as: TARGETS first, then the UTF-8 forms.
constexpr std::string_view kOfferedTargets[] = {"TARGETS", "UTF8_STRING",
                                                "text/plain;charset=utf-8", "TEXT"};

}  // namespace

std::unique_ptr<X11Clipboard> X11Clipboard::create(Log& log, Limits limits,
                                                   const char* displayName) {
    auto connection = X11Connection::open(displayName);
    if (!connection) {
        log.write("Cannot connect to the X server; the clipboard is not watched");
        return nullptr;
    }
    // The constructor reads first_event from this data without looking again, so a server without
    // XFixes has to be turned away here.
    const auto* xfixes = xcb_get_extension_data(connection->get(), &xcb_xfixes_id);
    if (xfixes == nullptr || !xfixes->present) {
        log.write("The X server lacks the XFixes extension; the clipboard is not watched");
        return nullptr;
    }
    const char* name = displayName != nullptr ? displayName : std::getenv("DISPLAY");
    return std::unique_ptr<X11Clipboard>(
        new X11Clipboard(std::move(connection), log, limits, name != nullptr ? name : ""));
}

X11Clipboard::X11Clipboard(std::unique_ptr<X11Connection> connection, Log& log, Limits limits,
                           std::string displayName)
    : x_(std::move(connection)),
      log_(log),
      window_(x_->createHelperWindow(XCB_EVENT_MASK_NO_EVENT)),
      xfixesFirstEvent_(xcb_get_extension_data(x_->get(), &xcb_xfixes_id)->first_event),
      maxTextBytes_(limits.maxTextBytes),
      clientIds_(hasClientIds(*x_)),
      serverSide_(serverSide(*x_)),
      display_{"DISPLAY", std::move(displayName)},
      judge_(log),
      timeLimit_(limits.timeLimit),
      mostTime_(limits.mostTime),
      fetches_(
          judge_, [this](auto... told) { othersContentReady(std::move(told)...); },
          [this](std::chrono::milliseconds wait, std::function<void()> task) {
              laterOnLoop(&notifier_, wait, std::move(task));
          },
          limits.timeLimit),
      notifier_(x_->fileDescriptor(), QSocketNotifier::Read) {
    auto* c = x_->get();
    XcbReply<xcb_xfixes_query_version_reply_t>(xcb_xfixes_query_version_reply(
        c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    atoms_ = {x_->atom("CLIPBOARD"),
              x_->atom("CLIPBOARD_MANAGER"),
              x_->atom("TARGETS"),
              x_->atom("UTF8_STRING"),
              x_->atom("text/plain;charset=utf-8"),
              x_->atom("INCR"),
              x_->atom("MULTIPLE"),
              XCB_ATOM_NONE,
              x_->atom("COMPOUND_TEXT"),
              {},
              {},
              {}};
    // Names no other client knows before an owner has written into one: a client that answers
    // for the owner has to find them out first.
    const std::string unguessed = [] {
        std::random_device random;
        char digits[24];
        std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
        return std::string(digits);
    }();
    for (std::size_t i = 0; i < atoms_.textProperties.size(); ++i) {
        atoms_.textProperties[i] = x_->atom("TAVELO_TEXT_" + unguessed + "_" + std::to_string(i));
    }
    atoms_.targetsProperty = x_->atom("TAVELO_TARGETS_" + unguessed);
    nextOwnerLook_.setSingleShot(true);
    QObject::connect(&nextOwnerLook_, &QTimer::timeout, [this] {
        lookAtNewOwner();
        processEvents();
    });
    retireRequestors_.setInterval(timeLimit_);
    QObject::connect(&retireRequestors_, &QTimer::timeout, [this] {
        retireRequestors();
        xcb_flush(x_->get());
    });
    for (const auto& form : textForms()) {
        atoms_.textForms.push_back(x_->atom(std::string(form.type).c_str()));
    }
    for (const auto target : kOfferedTargets) {
        atoms_.offered.push_back(x_->atom(std::string(target).c_str()));
    }
    // Property replies and changes must fit one request; large texts go in INCR chunks.
    maxPropertyBytes_ = std::min<std::size_t>(
        static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4 - 1024, 4 << 20);
    xcb_xfixes_select_selection_input(c, window_, atoms_.clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Named after the watch is in place, so whoever finds the window knows copies are seen.
    static constexpr char kClass[] = "tavelo-clipboard\0Tavelo";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kClass, kClass);
    xcb_flush(c);

    lookAgain_.setSingleShot(true);
    lookAgain_.setInterval(CopyJudge::kReplacedHelperEnds);
    QObject::connect(&lookAgain_, &QTimer::timeout, [this] {
        auto& fetch = fetches_.newest();  // any later copy would have stopped the timer
        ++fetch.looks;
        lookAtSource(fetch);
        receivedTargets(fetch, std::move(fetch.types));
        processEvents();
    });
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { processEvents(); });
    processEvents();
}

X11Clipboard::~X11Clipboard() {
    notifier_.setEnabled(false);
    for (const auto& requestor : requestors_) {
        xcb_destroy_window(x_->get(), requestor.window);
    }
    xcb_destroy_window(x_->get(), window_);
    xcb_flush(x_->get());
}

XcbReply<xcb_generic_event_t> X11Clipboard::nextEvent() {
    if (takenEvents_.empty()) {
        return XcbReply<xcb_generic_event_t>(xcb_poll_for_event(x_->get()));
    }
    auto event = std::move(takenEvents_.front());
    takenEvents_.pop_front();
    return event;
}

void X11Clipboard::processEvents() {
    auto* c = x_->get();
    while (auto event = nextEvent()) {
        handle(*event);
    }
    xcb_flush(c);
    if (x_->failed() && !connectionLost_) {
        connectionLost_ = true;
        notifier_.setEnabled(false);
        log_.write("Lost the connection to the X server; the clipboard is no longer watched");
    }
}

void X11Clipboard::handle(const xcb_generic_event_t& event) {
    const uint8_t type = event.response_type & 0x7F;
    if (type == xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        ownerReported(notify.owner, notify.selection_timestamp, event.full_sequence);
        return;
    }
    switch (type) {
        case XCB_SELECTION_NOTIFY:
            selectionNotified(reinterpret_cast<const xcb_selection_notify_event_t&>(event));
            break;
        case XCB_PROPERTY_NOTIFY:
            propertyChanged(reinterpret_cast<const xcb_property_notify_event_t&>(event));
            break;
        case XCB_SELECTION_REQUEST:
            selectionRequested(reinterpret_cast<const xcb_selection_request_event_t&>(event));
            break;
        case XCB_SELECTION_CLEAR:
            if (reinterpret_cast<const xcb_selection_clear_event_t&>(event).selection ==
                XCB_ATOM_PRIMARY) {
                primary_.reset();
            } else {
                owned_.reset();
            }
            break;
        default:
            break;
    }
}

X11Clipboard::Fetch& X11Clipboard::startFetch() {
    auto& fetch = fetches_.start();
    fetch.mostTime.setSingleShot(true);
    fetch.mostTime.setInterval(mostTime_);
    QObject::connect(&fetch.mostTime, &QTimer::timeout, [this, &fetch] {
        log_.write("A copy was not recorded: its program took more than " +
                   std::to_string(mostTime_.count() / 1000) + " s to give its text");
        finishFetch(fetch, std::nullopt);
        processEvents();
    });
    fetch.timeLimit.setSingleShot(true);
    fetch.timeLimit.setInterval(timeLimit_);
    QObject::connect(&fetch.timeLimit, &QTimer::timeout, [this, &fetch] {
        // An owner gone silent halfway through its chunks is not asked again: a new request
        // would find it still serving that transfer.
        if (fetch.stage == Stage::IncrementalText || !askAgain(fetch)) {
            finishFetch(fetch, std::nullopt);
        }
        processEvents();
    });
    return fetch;
}

void X11Clipboard::ownerReported(xcb_window_t owner, xcb_timestamp_t time, uint32_t sequence) {
    if (owner == window_) {
        return;  // our own write, already counted
    }
    // What the last owner had been asked for by now, it still answers; a request that came after
    // goes to the new owner, which refuses a time before its own or answers with its own text.
    lookAgain_.stop();
    fetches_.giveUp([sequence](const Fetch& fetch) {
        const bool reading = fetch.stage == Stage::Text || fetch.stage == Stage::IncrementalText;
        return !reading || static_cast<int32_t>(sequence - fetch.textRequest) < 0;
    });
    newOwner_.reset();  // gone before it was looked at
    if (owner == XCB_NONE) {
        // The owner went away: the clipboard is empty now, and a keeper may offer it again. Once
        // told so, the watcher need not be told again before another owner is looked at.
        judge_.ownerWent();
        if (fetches_.empty() || !fetches_.newest().ownerWent) {
            auto& went = startFetch();
            went.ownerWent = true;
            fetches_.done(went);
        }
        return;
    }
    newOwner_ = NewOwner{owner, time};
    if (!nextOwnerLook_.isActive()) {
        lookAtNewOwner();
    }
}

void X11Clipboard::lookAtNewOwner() {
    if (!newOwner_) {
        return;
    }
    if (const auto wait = ownerChanges_.waitForNextLook()) {
        nextOwnerLook_.start(*wait);
        return;
    }
    const NewOwner owner = *newOwner_;
    newOwner_.reset();
    ownerChanged(owner.window, owner.time);
}

void X11Clipboard::ownerChanged(xcb_window_t owner, xcb_timestamp_t time) {
    auto& fetch = startFetch();
    fetch.window = newRequestor();
    // Who made the copy is looked at now, while the process the server recorded for the owner
    // may still run; it is judged with the types. What the compositor holds for a Wayland client
    // names no process of its own.
    auto pid = ownerProcess(owner);
    if (pid && std::find(serverSide_.begin(), serverSide_.end(), *pid) != serverSide_.end()) {
        fetch.ownedByCompositor = true;
        pid.reset();
    }
    fetch.owner = pid;
    lookAtSource(fetch);
    fetch.offerer.clipboardManager = ownedByClipboardManager(owner);
    fetch.time = time;
    fetch.mostTime.start();
    askForTargets(fetch);
}

// Asks the server which local process owns the window's client. None if the extension is too old,
// the request fails or no process id is reported.
std::optional<pid_t> X11Clipboard::ownerProcess(xcb_window_t owner) {
    if (!clientIds_) {
        return std::nullopt;
    }
    auto* c = x_->get();
    xcb_res_client_id_spec_t spec{owner, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    XcbReply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(ids.data) == 1) {
            return static_cast<pid_t>(*xcb_res_client_id_value_value(ids.data));
        }
    }
    return std::nullopt;
}

void X11Clipboard::lookAtSource(Fetch& fetch) {
    const auto& processes = processes_.look(fetch.owner);
    const auto* owner = fetch.owner ? processes.find(*fetch.owner) : nullptr;
    fetch.source = copySource(processes, fetch.owner, display_);
    fetch.helpers = owner == nullptr ? helpersRunning(processes, display_) : 0;
    fetch.offerer.keeper = owner != nullptr && isClipboardKeeper(owner->executable);
    fetch.offerer.compositor = fetch.ownedByCompositor;
}

bool X11Clipboard::ownedByClipboardManager(xcb_window_t owner) {
    auto* c = x_->get();
    XcbReply<xcb_get_selection_owner_reply_t> manager(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, atoms_.clipboardManager), nullptr));
    if (!manager || manager->owner == XCB_NONE) {
        return false;
    }
    // The resource ids of one client share the bits outside the server's id mask.
    const uint32_t clientBits = ~xcb_get_setup(c)->resource_id_mask;
    return (manager->owner & clientBits) == (owner & clientBits);
}

unsigned int X11Clipboard::requestConversion(const Fetch& fetch, xcb_atom_t target,
                                             xcb_atom_t property) {
    return xcb_convert_selection(x_->get(), fetch.window, atoms_.clipboard, target, property,
                                 fetch.time)
        .sequence;
}

XcbReply<xcb_get_property_reply_t> X11Clipboard::takeProperty(xcb_window_t window,
                                                              xcb_atom_t property,
                                                              std::size_t maxBytes,
                                                              bool* overwritten) {
    auto* c = x_->get();
    const auto words =
        static_cast<uint32_t>(std::min<std::size_t>(maxBytes / 4 + 1, UINT32_MAX / 4));
    const auto cookie =
        xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    // Only a property read to its end is deleted by the read itself.
    if (reply && reply->bytes_after > 0) {
        xcb_delete_property(c, window, property);
    }
    if (overwritten != nullptr) {
        // A change the server reported before it handled the read came before the read; the
        // connection has taken in all of those with the reply.
        while (auto* raw = xcb_poll_for_queued_event(c)) {
            takenEvents_.emplace_back(raw);
        }
        *overwritten =
            !reply || reply->type == XCB_ATOM_NONE ||
            std::any_of(takenEvents_.begin(), takenEvents_.end(), [&](const auto& event) {
                const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
                return (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                       change.window == window && change.atom == property &&
                       change.state == XCB_PROPERTY_NEW_VALUE &&
                       static_cast<int32_t>(event->full_sequence - cookie.sequence) < 0;
            });
    }
    return reply;
}

xcb_window_t X11Clipboard::newRequestor() {
    const xcb_window_t window = x_->createHelperWindow(XCB_EVENT_MASK_PROPERTY_CHANGE);
    requestors_.push_back({window, std::chrono::steady_clock::now(), std::nullopt});
    if (!retireRequestors_.isActive()) {
        retireRequestors_.start();
    }
    return window;
}

X11Clipboard::Requestor* X11Clipboard::requestor(xcb_window_t window) {
    const auto found = std::find_if(requestors_.begin(), requestors_.end(),
                                    [&](const Requestor& r) { return r.window == window; });
    return found != requestors_.end() ? &*found : nullptr;
}

void X11Clipboard::retireRequestors() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(requestors_, [&](Requestor& r) {
        if (fetches_.find([&](const Fetch& fetch) { return fetch.window == r.window; })) {
            r.unusedSince.reset();
            return false;
        }
        r.unusedSince = r.unusedSince.value_or(now);
        const bool retired =
            now - r.lastHeard >= timeLimit_ || now - *r.unusedSince >= 2 * timeLimit_;
        if (retired) {
            xcb_destroy_window(x_->get(), r.window);
        }
        return retired;
    });
    if (requestors_.empty()) {
        retireRequestors_.stop();
    }
}

void X11Clipboard::discardUnwanted(xcb_window_t window, xcb_atom_t property) {
    const bool read = fetches_.find([&](const Fetch& fetch) {
        return fetch.window == window && fetch.property == property;
    }) != nullptr;
    if (!read) {
        // Deleting it is what an owner waits for to send the next chunk, until the last.
        xcb_delete_property(x_->get(), window, property);
    }
}

X11Clipboard::Fetch* X11Clipboard::fetchAnswered(const xcb_selection_notify_event_t& event,
                                                 Stage stage) {
    // None: an answer to a fetch given up.
    return fetches_.find([&](const Fetch& fetch) {
        if (fetch.window != event.requestor || fetch.stage != stage || fetch.time != event.time) {
            return false;
        }
        if (stage == Stage::Targets) {
            return event.target == atoms_.targets;
        }
        return event.property == XCB_ATOM_NONE || event.property == fetch.property;
    });
}

void X11Clipboard::selectionNotified(const xcb_selection_notify_event_t& event) {
    Requestor* asking = requestor(event.requestor);
    if (asking == nullptr) {
        return;
    }
    asking->lastHeard = std::chrono::steady_clock::now();
    if (auto* fetch = fetchAnswered(event, Stage::Targets)) {
        if (event.property == XCB_ATOM_NONE) {
            receivedTargets(*fetch, std::nullopt);
            return;
        }
        auto reply = takeProperty(fetch->window, atoms_.targetsProperty);
        if (!reply || reply->format != 32 || reply->type == atoms_.incr) {
            receivedTargets(*fetch, std::nullopt);
            return;
        }
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
        if (count > kMostTargets) {
            log_.write("A copy was not recorded: it was offered in " + std::to_string(count) +
                       " types, more than any program offers");
            finishFetch(*fetch, std::nullopt);
            return;
        }
        receivedTargets(*fetch, x_->atomNames(std::vector<xcb_atom_t>(atoms, atoms + count)));
        return;
    }
    auto* fetch = fetchAnswered(event, Stage::Text);
    if (fetch == nullptr) {
        if (event.property != XCB_ATOM_NONE) {
            discardUnwanted(event.requestor, event.property);
        }
        return;
    }
    if (event.property == XCB_ATOM_NONE) {
        finishFetch(*fetch, std::nullopt);
        return;
    }
    bool overwritten = false;
    auto reply = takeProperty(fetch->window, fetch->property, maxTextBytes_, &overwritten);
    if (!reply) {
        finishFetch(*fetch, std::nullopt);
        return;
    }
    if (overwritten) {
        // A chunk came over what was there when the owner answered (the start of an INCR
        // transfer, or the text itself).
        chunkLost(*fetch);
        return;
    }
    if (reply->type == atoms_.incr) {
        // The announced size is a lower bound of the text's.
        const auto announced =
            xcb_get_property_value_length(reply.get()) >= 4
                ? *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()))
                : 0u;
        if (announced > maxTextBytes_) {
            finishFetch(*fetch, std::nullopt, announced);
            return;
        }
        // Deleting the property (done by the read) tells the owner to send the first chunk.
        fetch->stage = Stage::IncrementalText;
        fetch->chunks.clear();
        return;
    }
    fetch->encoding = reply->type;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (length + reply->bytes_after > maxTextBytes_) {
        finishFetch(*fetch, std::nullopt, length + reply->bytes_after);
        return;
    }
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    finishFetch(*fetch, std::string(data, length));
}

void X11Clipboard::receivedTargets(Fetch& fetch, std::optional<std::vector<std::string>> names) {
    // A secret is never brought into this process.
    fetch.ruling = judge_.judge(
        names.value_or(std::vector<std::string>{}), [&fetch] { return fetch.source; },
        fetch.offerer);
    fetch.types = std::move(names);
    if (fetch.ruling.verdict == CopyVerdict::PasswordTool && fetch.helpers > 1 &&
        fetch.looks < CopyJudge::kMostLooksAtSource) {
        // The owner is not waited for meanwhile: its time limit starts again with the text.
        fetch.timeLimit.stop();
        lookAgain_.start();
        return;
    }
    if (fetch.ruling.verdict != CopyVerdict::Recordable) {
        finishFetch(fetch, std::nullopt);
        return;
    }
    // Without a list, UTF-8 is asked for.
    fetch.textForm = atoms_.utf8;
    if (fetch.types) {
        const TextForm* form = preferredTextForm(*fetch.types);
        if (form == nullptr) {
            finishFetch(fetch, std::nullopt);
            return;
        }
        fetch.textForm = atoms_.textForms[static_cast<std::size_t>(form - textForms().data())];
    }
    fetch.stage = Stage::Text;
    askForText(fetch);
}

void X11Clipboard::askForTargets(Fetch& fetch) {
    requestConversion(fetch, atoms_.targets, atoms_.targetsProperty);
    fetch.timeLimit.start();
}

void X11Clipboard::askForText(Fetch& fetch) {
    // An answer to an earlier ask of this fetch lands in the property it had, so it never mixes
    // with the answer to this one.
    fetch.property = atoms_.textProperties[static_cast<std::size_t>(fetch.asks)];
    fetch.textRequest = requestConversion(fetch, fetch.textForm, fetch.property);
    fetch.timeLimit.start();
}

bool X11Clipboard::askAgain(Fetch& fetch) {
    // Once a later copy took the clipboard, a new request would reach its owner instead.
    if (fetch.asks >= kMostAsks || &fetch != &fetches_.newest()) {
        return false;
    }
    ++fetch.asks;
    if (fetch.stage == Stage::Targets) {
        askForTargets(fetch);
    } else {
        fetch.stage = Stage::Text;
        fetch.chunks.clear();
        askForText(fetch);
    }
    return true;
}

void X11Clipboard::chunkLost(Fetch& fetch) {
    // What the owner still sends of it goes into a property no fetch reads, and is taken away.
    if (!askAgain(fetch)) {
        finishFetch(fetch, std::nullopt);
    }
}

void X11Clipboard::propertyChanged(const xcb_property_notify_event_t& event) {
    if (Requestor* asking = requestor(event.window)) {
        if (event.state != XCB_PROPERTY_NEW_VALUE) {
            return;
        }
        asking->lastHeard = std::chrono::steady_clock::now();
        Fetch* found = fetches_.find([&](const Fetch& fetch) {
            return fetch.stage == Stage::IncrementalText && fetch.window == event.window &&
                   fetch.property == event.atom;
        });
        if (found == nullptr) {
            if (event.atom != atoms_.targetsProperty) {
                discardUnwanted(event.window, event.atom);
            }
            return;
        }
        Fetch& fetch = *found;
        bool overwritten = false;
        auto reply = takeProperty(fetch.window, fetch.property, std::size_t(-1), &overwritten);
        if (overwritten) {
            chunkLost(fetch);
            return;
        }
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
        if (length == 0) {
            finishFetch(fetch, std::move(fetch.chunks));
            return;
        }
        if (fetch.chunks.empty()) {
            fetch.encoding = reply->type;
        }
        fetch.chunks.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        if (fetch.chunks.size() > maxTextBytes_) {
            finishFetch(fetch, std::nullopt, fetch.chunks.size());
            return;
        }
        fetch.timeLimit.start();  // the time limit is on silence, not on the size of the text
        return;
    }
    if (event.state != XCB_PROPERTY_DELETE) {
        return;
    }
    for (auto it = outgoing_.begin(); it != outgoing_.end(); ++it) {
        if (it->requestor == event.window && it->property == event.atom) {
            const bool done = it->offset == it->data->size() + 1;
            if (done) {
                outgoing_.erase(it);
            } else {
                sendNextChunk(*it);
            }
            return;
        }
    }
}

void X11Clipboard::finishFetch(Fetch& fetch, std::optional<std::string> text,
                               std::optional<std::size_t> sizeOfUnread) {
    fetch.timeLimit.stop();
    fetch.mostTime.stop();
    if (text && fetch.encoding == XCB_ATOM_STRING) {
        text = latin1ToUtf8(*text);
    } else if (text && fetch.encoding == atoms_.compoundText) {
        text.reset();  // ISO 2022 escapes, which no program of this century sends alone
    }
    if (text) {
        text = toValidUtf8(std::move(*text));
    }
    fetch.text = std::move(text);
    fetch.sizeOfUnread = sizeOfUnread;
    fetch.chunks.clear();
    fetches_.done(fetch);
}

void X11Clipboard::cancelFetches() {
    lookAgain_.stop();
    fetches_.clear();
}

void X11Clipboard::clearContents() {
    cancelFetches();
    owned_.reset();
    primary_.reset();
    ownContentCleared();
}

void X11Clipboard::setPlainText(const std::string& text) {
    cancelFetches();
    owned_ = std::make_shared<const std::string>(text);
    judge_.wrote(text);
    ownContent({std::begin(kOfferedTargets), std::end(kOfferedTargets)}, text);
    xcb_set_selection_owner(x_->get(), window_, atoms_.clipboard, XCB_CURRENT_TIME);
    processEvents();
}

bool X11Clipboard::offerAsPrimary() {
    processEvents();  // a SelectionClear still queued means another program copied since
    if (!owned_) {
        return false;
    }
    // Both selections now share one string, but each is dropped on its own when another program
    // takes it.
    primary_ = owned_;
    auto* c = x_->get();
    xcb_set_selection_owner(c, window_, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
    // The reply comes after the server made us the owner, so a paste sent from now on finds us.
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, XCB_ATOM_PRIMARY), nullptr));
    return owner && owner->owner == window_;
}

// Answers a paste request from another program, and does so even when it cannot be served: the
// property None tells the requestor of the refusal, where silence would leave it waiting.
void X11Clipboard::selectionRequested(const xcb_selection_request_event_t& request) {
    // Obsolete clients name no property: the target's name serves as one.
    const xcb_atom_t property =
        request.property != XCB_ATOM_NONE ? request.property : request.target;
    const auto& text = request.selection == XCB_ATOM_PRIMARY ? primary_ : owned_;
    const bool served =
        (request.selection == atoms_.clipboard || request.selection == XCB_ATOM_PRIMARY) && text &&
        serve(request, property, text);
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    // Time, selection and target are echoed so that the requestor can match the answer to its
    // request.
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = served ? property : xcb_atom_t{XCB_ATOM_NONE};
    xcb_send_event(x_->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
}

bool X11Clipboard::serve(const xcb_selection_request_event_t& request, xcb_atom_t property,
                         const std::shared_ptr<const std::string>& text) {
    auto* c = x_->get();
    if (request.target == atoms_.targets) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                            32, static_cast<uint32_t>(atoms_.offered.size()),
                            atoms_.offered.data());
        return true;
    }
    if (std::find(atoms_.offered.begin(), atoms_.offered.end(), request.target) ==
        atoms_.offered.end()) {
        return false;
    }
    const xcb_atom_t type =
        request.target == atoms_.textPlainUtf8 ? atoms_.textPlainUtf8 : atoms_.utf8;
    if (text->size() <= maxPropertyBytes_) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                            static_cast<uint32_t>(text->size()), text->data());
        return true;
    }
    // Too large for one request: announce INCR and send chunks as the requestor deletes each.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
    const auto size = static_cast<uint32_t>(std::min<std::size_t>(text->size(), UINT32_MAX));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms_.incr, 32, 1,
                        &size);
    outgoing_.push_back({request.requestor, property, type, text, 0});
    return true;
}

void X11Clipboard::sendNextChunk(OutgoingTransfer& transfer) {
    // The last full or partial chunk brings the offset to the size, so the next call gets length 0
    // and sends the empty chunk.
    const std::size_t length =
        std::min(kIncrementalChunkBytes, transfer.data->size() - transfer.offset);
    xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                        transfer.type, 8, static_cast<uint32_t>(length),
                        transfer.data->data() + transfer.offset);
    // The zero-length chunk that ends the transfer moves the offset one past the end.
    transfer.offset += length == 0 ? 1 : length;
}

}  // namespace tavelo::platform
