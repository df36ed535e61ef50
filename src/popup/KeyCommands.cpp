// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/KeyCommands.h"

#include <algorithm>

#include "text/Unicode.h"

namespace tavelo::popup {
namespace {

void deleteSelected(PopupModel& model, const std::vector<std::string_view>& list) {
    const std::int64_t selected = model.selected();
    if (selected < 0 || selected >= static_cast<std::int64_t>(list.size())) {
        return;
    }
    // The view points into the history, which remove() changes: take a copy first.
    const std::string text(list[static_cast<std::size_t>(selected)]);
    model.store().remove(text);
    const auto remaining = static_cast<std::int64_t>(model.filtered().size());
    // The index stays, so the entry after the deleted one becomes selected. Deleting index 2 of 3
    // leaves 2 entries and selects 1; deleting the only entry selects 0.
    model.setSelected(std::min(selected, std::max<std::int64_t>(remaining - 1, 0)));
}

bool pickByNumber(const KeyPress& press, const std::vector<std::string_view>& list,
                  PanelActions& actions) {
    const auto& digits = press.charactersIgnoringModifiers;
    if (!digits || digits->size() != 1 || (*digits)[0] < '1' || (*digits)[0] > '9') {
        return false;
    }
    const auto number = static_cast<std::size_t>((*digits)[0] - '0');
    if (number <= list.size()) {
        actions.pick(std::string(list[number - 1]));
    }
    // A digit beyond the end of the list is consumed too, though it picks nothing.
    return true;
}

bool type(const KeyPress& press, PopupModel& model) {
    const auto& typed = press.characters;
    if (!typed || typed->empty() || text::hasControlOrFunctionKeyCharacters(*typed)) {
        return false;
    }
    model.setQuery(model.query() + *typed);
    return true;
}

}  // namespace

bool handleKey(const KeyPress& press, PopupModel& model, PanelActions& actions) {
    const auto list = model.filtered();
    const auto count = static_cast<std::int64_t>(list.size());
    const std::int64_t selected = model.selected();
    switch (press.key) {
        case Key::Escape:
            actions.hidePanel();
            return true;
        case Key::Return:
        case Key::KeypadEnter:
            // With an empty list, or a selection outside it, the key is consumed without a pick.
            if (selected >= 0 && selected < count) {
                actions.pick(std::string(list[static_cast<std::size_t>(selected)]));
            }
            return true;
        case Key::Down:
            // The inner max keeps the selection at 0 when the list is empty, where count - 1 would
            // be -1.
            model.setSelected(std::min(selected + 1, std::max<std::int64_t>(count - 1, 0)));
            return true;
        case Key::Up:
            model.setSelected(std::max<std::int64_t>(selected - 1, 0));
            return true;
        case Key::Backspace:
            if (press.primaryModifier) {
                // `list` may dangle after this call, so nothing below may read it.
                deleteSelected(model, list);
            } else if (!model.query().empty()) {
                model.setQuery(text::withoutLastGrapheme(model.query()));
            }
            return true;
        case Key::Other:
            break;
    }
    // Tested before the secondary modifier, so a digit pressed with both still picks. No press
    // with the primary modifier reaches type().
    if (press.primaryModifier) {
        return pickByNumber(press, list, actions);
    }
    if (press.secondaryModifier) {
        return false;
    }
    return type(press, model);
}

}  // namespace tavelo::popup
