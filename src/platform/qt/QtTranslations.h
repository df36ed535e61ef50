// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTranslator>

namespace tavelo::platform {

// Qt's own texts (its command-line errors, its standard menus) in the interface's
// language, where the system has Qt's translations; in English otherwise. Installed
// for as long as this object lives, in the running application.
class QtTranslations {
public:
    QtTranslations();
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

private:
    QTranslator translator_;
    bool installed_ = false;
};

}  // namespace tavelo::platform
