// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

// Every text the program shows or says, each written once, in Spanish, the interface's
// language, and passed through Qt's translation system. The keys are named once, here, as this
// system's keyboards label them (Ctrl, Super).
namespace tavelo::wording {

// The panel.
QString placeholder();  // the query's room while nothing is typed
QString emptyList();
// To a screen reader: the panel's window, its list, its query.
QString panelName();
QString listName();
QString searchName();
// The number of matching entries.
QString matchCount(std::int64_t count);
// The quick-pick label of the first nine rows ("Ctrl+1" … "Ctrl+9"), empty from the tenth on.
QString rowLabel(std::int64_t index);
// The key hints under the list.
QString footer();

struct HeaderQuery {
    QString text;
    bool isPlaceholder;
};
// The query as typed, or the placeholder when nothing is typed; never looked up.
HeaderQuery headerQuery(std::string_view query);

// What a screen reader is told: the number of matching entries ("1 elemento", "3 elementos"); a
// removed entry, by the name its row had ("Borrado: cafetera").
QString matchesTold(std::int64_t count);
QString removalTold(const QString& entry);

// The hot key, Super+Ctrl+V.
QString hotKeyName();
// What the hot key does, as the desktop's shortcut settings list it.
QString showHistory();
// The menus' entries.
QString showHistoryTitle();  // naming the hot key
QString clearHistory();
QString openAtLogin();
QString quit();

// The answer to a request that comes while Tavelo is still starting.
QString starting();

// GNOME's notification offering to turn Tavelo's shell extension on: its title; its body where
// the shell has loaded the extension, and where it will only at the next login; its choices.
QString extensionOfferTitle();
QString extensionOfferBody();
QString extensionOfferBodyNextLogin();
QString extensionOfferEnable();
QString extensionOfferDecline();

// Why a start ends at once: a compositor that lets no program watch the clipboard, with no X
// server beside it; no desktop session at all. `reached`: the variables that named what was
// looked for.
QString noClipboardAccess(const QString& reached);
QString noDesktopSession(const QString& reached);
// An environment variable that is not set, in those lines.
QString unsetVariable(const QString& name);

}  // namespace tavelo::wording
