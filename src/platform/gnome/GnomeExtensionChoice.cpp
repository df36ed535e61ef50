// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeExtensionChoice.h"

#include <gio/gio.h>

#include <algorithm>
#include <vector>

namespace tavelo::platform::gnome_extension_choice {
namespace {

// Reads and edits the enabled and disabled lists in GNOME Shell's settings. Both entry points open
// the settings anew, work through the shared helpers and give up their reference before returning,
// so no state is held between calls. Where the schema is missing, both answer false and change
// nothing.
constexpr char kShell[] = "org.gnome.shell";

// The shell's settings, or none where their schema is missing (GSettings aborts on that).
GSettings* shellSettings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, kShell, TRUE) : nullptr;
    if (schema == nullptr) {
        return nullptr;
    }
    // Only the schema's existence mattered; the lookup's reference is ours to release.
    g_settings_schema_unref(schema);
    return g_settings_new(kShell);
}

std::vector<std::string> list(GSettings* settings, const char* key) {
    std::vector<std::string> uuids;
    gchar** values = g_settings_get_strv(settings, key);
    for (gchar** value = values; *value != nullptr; ++value) {
        uuids.emplace_back(*value);
    }
    g_strfreev(values);
    return uuids;
}

// Writes only when the list has to change: the whole list is read, edited and stored again, so
// other extensions keep their places. With [a, b], removing b stores [a]; removing c stores
// nothing.
void write(GSettings* settings, const char* key, const std::string& uuid, bool present) {
    auto uuids = list(settings, key);
    const bool there = std::find(uuids.begin(), uuids.end(), uuid) != uuids.end();
    if (there == present) {
        return;
    }
    if (present) {
        uuids.push_back(uuid);
    } else {
        std::erase(uuids, uuid);
    }
    // These pointers borrow from `uuids`, which must stay unchanged until the list is set; the
    // null marks its end.
    std::vector<const gchar*> values;
    for (const auto& each : uuids) {
        values.push_back(each.c_str());
    }
    values.push_back(nullptr);
    g_settings_set_strv(settings, key, values.data());
}

}  // namespace

bool declined(const std::string& uuid) {
    GSettings* settings = shellSettings();
    if (settings == nullptr) {
        return false;
    }
    const auto disabled = list(settings, "disabled-extensions");
    g_object_unref(settings);
    return std::find(disabled.begin(), disabled.end(), uuid) != disabled.end();
}

bool choose(const std::string& uuid, bool enable) {
    GSettings* settings = shellSettings();
    if (settings == nullptr) {
        return false;
    }
    write(settings, "enabled-extensions", uuid, enable);
    // The opposite of the line above, so a yes also takes back an earlier no, which declined()
    // would otherwise still report.
    write(settings, "disabled-extensions", uuid, !enable);
    // GSettings writes in the background; this waits until the changes are out.
    g_settings_sync();
    g_object_unref(settings);
    return true;
}

}  // namespace tavelo::platform::gnome_extension_choice
