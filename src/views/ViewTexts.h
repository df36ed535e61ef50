#pragma once

#include <QString>
#include <QTranslator>
#include <cstdint>
#include <string_view>

// The texts the views show. Those the program's string table may render for this platform
// (key names, numbers) are looked up in it; the others are shown exactly as written.
namespace tavelo::views {

inline constexpr std::string_view kPlaceholder = "Escribe para buscar\u2026";
inline constexpr std::string_view kEmptyList = "Sin elementos";

// One of the texts above as a Qt string.
inline QString qtString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

struct HeaderQuery {
    QString text;
    bool isPlaceholder;
};

// The query as typed, or the placeholder when nothing is typed; never looked up.
HeaderQuery headerQuery(std::string_view query);

// The number of matching entries.
QString matchCount(std::int64_t count);

// The number of matching entries as a screen reader says it: "1 elemento", "3 elementos".
QString matchesTold(std::int64_t count);

// A removed entry, by the name its row had, as a screen reader says it: "Borrado: cafetera".
QString removalTold(const QString& entry);

// The quick-pick label of the first nine rows ("⌘1" … "⌘9" as written), empty from the tenth on.
QString rowLabel(std::int64_t index);

// The key hints under the list.
QString footer();

// The tray menu's entry that shows the history, naming the hot key.
QString showHistoryTitle();

// Loads the string table that names this platform's keys (Ctrl, Super) where the texts as
// written show another system's signs. Call after the application object exists; a second call
// returns the table already installed, which lives as long as the application object.
QTranslator* installStringTable();

}  // namespace tavelo::views
