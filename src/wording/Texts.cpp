// SPDX-License-Identifier: GPL-3.0-or-later
#include "wording/Texts.h"

#include <QCoreApplication>

namespace tavelo::wording {
namespace {

// Builds the program's texts when they are asked for: each Spanish source string is looked up in
// Qt's translations under this one context, and values are put in after the lookup. Key names and
// the query as typed go in without a lookup. Nothing is kept between calls, so a translator
// installed later shows in the next call.
constexpr char kContext[] = "Tavelo";

// The Spanish text is both the key of the lookup and what comes back when no translation is found,
// so rewording one parts it from its translations.
QString tr(const char* text) {
    return QCoreApplication::translate(kContext, text);
}

// The keys as this system's keyboards label them: the shortcut modifier (of the quick picks and
// the removal) and the hot key.
constexpr char kShortcutModifier[] = "Ctrl+";
// A label for the texts; changing it here binds no other keys.
constexpr char kHotKey[] = "Super+Ctrl+V";

QString withShortcutModifier(const QString& key) {
    // QLatin1String takes each byte as one character, so the prefix has to stay plain ASCII.
    return QLatin1String(kShortcutModifier) + key;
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
    // The index counts from 0: 0 gives "Ctrl+1", 8 gives "Ctrl+9", and -1 or 9 gives an empty
    // string.
    if (index < 0 || index > 8) {
        return {};
    }
    return withShortcutModifier(QString::number(index + 1));
}

QString footer() {
    // %1: the quick picks' keys; %2: the removal's.
    return tr("↑↓ · ⏎ pegar · %1 · %2 borrar · esc")
        .arg(withShortcutModifier("1–9"), withShortcutModifier("⌫"));
}

HeaderQuery headerQuery(std::string_view query) {
    if (query.empty()) {
        return {placeholder(), true};
    }
    // The size goes along because a string_view need not end in a null character.
    return {QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())), false};
}

QString matchesTold(std::int64_t count) {
    // Zero takes the plural too: "0 elementos".
    return count == 1 ? tr("1 elemento") : tr("%1 elementos").arg(count);
}

QString removalTold(const QString& entry) {
    // The entry goes in last, so a "%1" inside a copied text is shown as it is.
    return tr("Borrado: %1").arg(entry);
}

QString hotKeyName() {
    return QLatin1String(kHotKey);
}

QString showHistory() {
    return tr("Mostrar historial");
}

QString showHistoryTitle() {
    // Both values go in with one arg() call, so a percent sign in a translated title is not taken
    // for a second place to fill.
    return QStringLiteral("%1 (%2)").arg(showHistory(), hotKeyName());
}

QString extensionOfferTitle() {
    return tr("Extensión de Tavelo para GNOME");
}

QString extensionOfferBody() {
    return tr("Con ella, Tavelo pega sin compartir la pantalla, abre el historial con %1 y "
              "muestra su menú en la barra superior. ¿La activo?")
        .arg(hotKeyName());
}

QString extensionOfferBodyNextLogin() {
    return tr("Con ella, Tavelo pega sin compartir la pantalla, abre el historial con %1 y "
              "muestra su menú en la barra superior. Se activará al volver a iniciar sesión. "
              "¿La activo?")
        .arg(hotKeyName());
}

QString extensionOfferEnable() {
    return tr("Activar");
}

QString extensionOfferDecline() {
    return tr("No, gracias");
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

}  // namespace tavelo::wording
