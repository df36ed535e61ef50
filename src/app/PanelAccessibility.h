// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavelo {

// Lets assistive technologies read the panel: a window named in the interface's language,
// holding the views' search field and list. Costs nothing until Qt turns its
// accessibility on, which it does only when an assistive technology listens.
void installPanelAccessibility();

}  // namespace tavelo
