// SPDX-License-Identifier: GPL-3.0-or-later
#include "wording/Texts.h"

#include <QCoreApplication>

namespace tavelo::wording {
namespace {

constexpr char kContext[] = "Tavelo";

QString tr(const char* text) {
    return QCoreApplication::translate(kContext, text);
}

}  // namespace

QString placeholder() {
    return tr("Escribe para buscar…");
}

QString emptyList() {
    return tr("Sin elementos");
}

QString panelName() {
    return tr("Historial del portapapeles");
}

QString listName() {
    return tr("Historial");
}

QString searchName() {
    return tr("Buscar");
}

QString matchCount(std::int64_t count) {
    return tr("%1").arg(count);
}

QString rowLabel(std::int64_t index) {
    if (index < 0 || index > 8) {
        return {};
    }
    return tr("⌘%1").arg(index + 1);
}

QString footer() {
    return tr(
        "↑↓ · ⏎ pegar · ⌘1–9 · ⌘⌫ borrar · "
        "esc");
}

HeaderQuery headerQuery(std::string_view query) {
    if (query.empty()) {
        return {placeholder(), true};
    }
    return {QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())), false};
}

QString matchesTold(std::int64_t count) {
    return count == 1 ? tr("1 elemento") : tr("%1 elementos").arg(count);
}

QString removalTold(const QString& entry) {
    return tr("Borrado: %1").arg(entry);
}

QString hotKeyName() {
    return tr("⌃⌘V");
}

QString showHistory() {
    return tr("Mostrar historial");
}

QString showHistoryTitle() {
    return QStringLiteral("%1 (%2)").arg(showHistory(), hotKeyName());
}

QString clearHistory() {
    return tr("Limpiar historial");
}

QString openAtLogin() {
    return tr("Abrir al iniciar sesión");
}

QString quit() {
    return tr("Salir de Tavelo");
}

QString starting() {
    return tr("Tavelo se está iniciando: vuelve a intentarlo en un momento.");
}

QString noClipboardAccess(const QString& reached) {
    return tr("Este compositor Wayland no deja a ningún programa ver el portapapeles (no "
              "ofrece data-control) y no hay servidor X por el que ir (%1).")
        .arg(reached);
}

QString noDesktopSession(const QString& reached) {
    return tr("Tavelo funciona dentro de una sesión gráfica de escritorio y no alcanza "
              "ninguna (%1).")
        .arg(reached);
}

QString unsetVariable(const QString& name) {
    return tr("%1 sin definir").arg(name);
}

QTranslator* installStringTable() {
    QCoreApplication* app = QCoreApplication::instance();
    constexpr char kName[] = "tavelo-string-table";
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

}  // namespace tavelo::wording
