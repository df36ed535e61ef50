/*
 * Builds the interface's texts, some of them through Qt's translation lookup, which returns the
 * key itself while no installed table has it. Those read differently once installStringTable() has
 * loaded its table.
 */
#include "views/ViewTexts.h"

#include <QCoreApplication>
#include <QTranslator>

namespace tavelo::views {
namespace {

constexpr char kContext[] = "Tavelo";

QString lookUp(const char* key) {
    return QCoreApplication::translate(kContext, key);
}

}  // namespace

HeaderQuery headerQuery(std::string_view query) {
    const std::string_view shown = query.empty() ? kPlaceholder : query;
    return {qtString(shown), query.empty()};
}

QString matchCount(std::int64_t count) {
    return lookUp("%1").arg(count);
}

QString matchesTold(std::int64_t count) {
    return count == 1 ? QStringLiteral("1 elemento") : QStringLiteral("%1 elementos").arg(count);
}

QString removalTold(const QString& entry) {
    return QStringLiteral("Borrado: %1").arg(entry);
}

// The index counts from zero: 0 puts a 1 into the label and 8 a 9, while -1 and 9 give an empty
// string.
QString rowLabel(std::int64_t index) {
    if (index < 0 || index > 8) {
        return {};
    }
    return lookUp("\u2318%1").arg(index + 1);
}

QString footer() {
    return lookUp(
        "\u2191\u2193 \u00b7 \u23ce pegar \u00b7 \u23181\u20139 \u00b7 \u2318\u232b borrar \u00b7 "
        "esc");
}

QString showHistoryTitle() {
    return lookUp("Mostrar historial (\u2303\u2318V)");
}

QTranslator* installStringTable() {
    QCoreApplication* app = QCoreApplication::instance();
    constexpr char kName[] = "tavelo-string-table";
    // The object name marks the table, so a second call finds it among the application's direct
    // children instead of installing another.
    if (auto* installed = app->findChild<QTranslator*>(kName, Qt::FindDirectChildrenOnly)) {
        return installed;
    }
    auto* table = new QTranslator(app);
    table->setObjectName(kName);
    if (table->load(":/strings/tavelo_linux.qm")) {
        QCoreApplication::installTranslator(table);
    }
    return table;
}

}  // namespace tavelo::views
