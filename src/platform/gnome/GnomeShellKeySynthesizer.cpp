// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeShellKeySynthesizer.h"

#include "platform/programs/PasteShortcuts.h"

namespace tavelo::platform {
namespace {

// X keysyms, which the shell's virtual keyboard types.
constexpr uint kControlL = 0xffe3;
constexpr uint kShiftL = 0xffe1;
constexpr uint kInsert = 0xff63;
constexpr uint kV = 0x0076;

}  // namespace

// The keys are chosen inside the callback of focusedWindow, since the paste shortcut depends on
// the instance and class it reports. The callback holds `this`, so the synthesizer must still
// exist when it runs.
void GnomeShellKeySynthesizer::postPaste() {
    shell_.focusedWindow([this](const QString& instance, const QString& windowClass) {
        switch (pasteShortcutFor(instance.toStdString(), windowClass.toStdString())) {
            case PasteShortcut::ControlV:
                shell_.pressKeys({kControlL, kV});
                break;
            case PasteShortcut::ControlShiftV:
                shell_.pressKeys({kControlL, kShiftL, kV});
                break;
            case PasteShortcut::ShiftInsertFromPrimary:
                // This paste reads the primary selection, so the text has to be offered there
                // before Shift+Insert is pressed; in the other order the program could insert an
                // older selection.
                shell_.offerAsPrimary();
                shell_.pressKeys({kShiftL, kInsert});
                break;
            case PasteShortcut::ShiftInsert:
                shell_.pressKeys({kShiftL, kInsert});
                break;
        }
    });
}

}  // namespace tavelo::platform
