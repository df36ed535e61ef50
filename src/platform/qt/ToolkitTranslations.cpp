/*
 * Loads Qt's Spanish base catalogue on construction and installs it in the application; the
 * destructor takes it out again only if both steps succeeded.
 */
#include "platform/qt/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace tavelo::platform {

ToolkitTranslations::ToolkitTranslations() {
    // The interface is in Spanish, whatever the system's language.
    installed_ = translator_.load(QStringLiteral("qtbase_es"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                 QCoreApplication::installTranslator(&translator_);
}

ToolkitTranslations::~ToolkitTranslations() {
    if (installed_) {
        QCoreApplication::removeTranslator(&translator_);
    }
}

}  // namespace tavelo::platform
