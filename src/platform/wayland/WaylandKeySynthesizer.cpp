// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandKeySynthesizer.h"

#include <linux/input-event-codes.h>

#include "platform/PasteTimings.h"
#include "platform/wayland/FakeInputKeySynthesizer.h"
#include "platform/wayland/SwayFocus.h"
#include "platform/wayland/VirtualKeyboardKeySynthesizer.h"

namespace tavelo::platform {

std::unique_ptr<WaylandKeySynthesizer> WaylandKeySynthesizer::create(WaylandConnection& connection,
                                                                     WaylandClipboard& clipboard) {
    // Fake input wins where the compositor offers both ways.
    if (connection.fakeInput() != nullptr) {
        return std::make_unique<FakeInputKeySynthesizer>(connection, clipboard);
    }
    return VirtualKeyboardKeySynthesizer::create(connection, clipboard);
}

WaylandKeySynthesizer::WaylandKeySynthesizer(WaylandConnection& connection,
                                             WaylandClipboard& clipboard)
    : connection_(connection), clipboard_(clipboard) {
    modifierRelease_.setSingleShot(true);
    modifierRelease_.setInterval(kModifierHold);
    QObject::connect(&modifierRelease_, &QTimer::timeout, [this] { releaseModifiers(); });
}

PasteShortcut WaylandKeySynthesizer::focusedProgramsShortcut() const {
    const auto program = swayFocusedProgram();
    // Where the focused program is not known, Ctrl+V is sent.
    return program ? pasteShortcutFor(program->instance, program->windowClass)
                   : PasteShortcut::ControlV;
}

void WaylandKeySynthesizer::postPaste() {
    PasteShortcut shortcut = focusedProgramsShortcut();
    // The primary selection has to hold our text before the key arrives, or the program would
    // paste something else; if it cannot, no key is sent.
    if (shortcut == PasteShortcut::ShiftInsertFromPrimary && !clipboard_.offerAsPrimary()) {
        return;
    }
    // A paste soon after another may find modifiers still down: a held Ctrl would turn
    // Shift+Insert into Ctrl+Shift+Insert.
    releaseModifiers();
    std::vector<Key> chord;
    if (shortcut == PasteShortcut::ShiftInsert ||
        shortcut == PasteShortcut::ShiftInsertFromPrimary) {
        chord = {{KEY_LEFTSHIFT, Modifier::Shift}, {KEY_INSERT, Modifier::None}};
    } else {
        chord = {{KEY_LEFTCTRL, Modifier::Control}};
        if (shortcut == PasteShortcut::ControlShiftV) {
            chord.push_back({KEY_LEFTSHIFT, Modifier::Shift});
        }
        // The plain key comes last in each chord, which the release below relies on.
        chord.push_back({KEY_V, Modifier::None});
    }
    for (const Key& k : chord) {
        send(k.code, k.modifier, true);
    }
    send(chord.back().code, chord.back().modifier, false);
    // What remains are the modifiers: Ctrl, Shift, V leaves Ctrl and Shift held, and
    // releaseModifiers() later lets go of Shift, then Ctrl.
    chord.pop_back();
    heldModifiers_ = std::move(chord);
    // Sends the keys now rather than leaving them buffered until something else flushes.
    connection_.flush();
    modifierRelease_.start();
}

// Runs from the timer or ahead of it. Emptying the list makes a second call send nothing, and
// stopping the timer keeps an earlier paste's timeout from firing afterwards.
void WaylandKeySynthesizer::releaseModifiers() {
    modifierRelease_.stop();
    for (auto k = heldModifiers_.rbegin(); k != heldModifiers_.rend(); ++k) {
        send(k->code, k->modifier, false);
    }
    if (!heldModifiers_.empty()) {
        heldModifiers_.clear();
        connection_.flush();
    }
}

}  // namespace tavelo::platform
