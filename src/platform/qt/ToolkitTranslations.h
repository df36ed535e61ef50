#pragma once

#include <QTranslator>

namespace tavelo::platform {

// The toolkit's own texts (its command-line errors, its standard menus) in the interface's
// language, where the system has the toolkit's translations; in English otherwise. Installed
// for as long as this object lives, in the running application.
class ToolkitTranslations {
public:
    ToolkitTranslations();
    ~ToolkitTranslations();
    ToolkitTranslations(const ToolkitTranslations&) = delete;
    ToolkitTranslations& operator=(const ToolkitTranslations&) = delete;

private:
    QTranslator translator_;
    bool installed_ = false;
};

}  // namespace tavelo::platform
