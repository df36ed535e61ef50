// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeCustomShortcut.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <vector>

namespace tavelo::platform {
namespace {

// Finds or makes the custom shortcut in GNOME's settings that starts Tavelo. The settings hold a
// list of paths, each leading to an entry with a name, a command and a binding. Registering reads
// them all first, then either keeps an entry that already runs Tavelo, gives up when another holds
// the wanted keys, or adds one at a fixed path. Accelerators are compared in parsed form, since
// the same keys can be spelled in several ways.
constexpr char kMediaKeys[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kCustomBinding[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr char kOwnPath[] =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tavelo/";

// A set, so that neither the order of modifiers nor a repeated one makes two accelerators differ.
struct Keys {
    std::set<std::string> modifiers;
    std::string key;
    bool operator==(const Keys&) const = default;
};

// Splits the leading <...> tags from the key and lowers the case of both: "<Primary><Shift>V"
// gives the modifiers control and shift and the key "v", equal to "<shift><ctrl>v".
Keys parse(const std::string& accelerator) {
    Keys keys;
    std::size_t at = 0;
    while (at < accelerator.size() && accelerator[at] == '<') {
        const auto close = accelerator.find('>', at);
        // An unclosed tag ends the modifiers, and the text from its "<" on becomes the key.
        if (close == std::string::npos) {
            break;
        }
        std::string name = accelerator.substr(at + 1, close - at - 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (name == "primary" || name == "ctrl" || name == "ctl") {
            name = "control";
        } else if (name == "mod4") {
            name = "super";
        }
        keys.modifiers.insert(name);
        at = close + 1;
    }
    keys.key = accelerator.substr(at);
    std::transform(keys.key.begin(), keys.key.end(), keys.key.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return keys;
}

// Frees a GLib pointer at the end of the scope, null excepted. Each must stay the only holder of
// its pointer, as a copy would free it again.
template <typename T, void (*Free)(T*)>
struct Owned {
    T* value;
    ~Owned() {
        if (value != nullptr) {
            Free(value);
        }
    }
};
void unrefObject(GSettings* settings) {
    g_object_unref(settings);
}
void unrefSchema(GSettingsSchema* schema) {
    g_settings_schema_unref(schema);
}

}  // namespace

bool sameAccelerator(const std::string& a, const std::string& b) {
    return parse(a) == parse(b);
}

namespace {

// Whether this system has GNOME's shortcut settings; GSettings aborts on a missing schema.
bool schemasPresent() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return false;
    }
    // TRUE searches the parent sources too, and what is found comes with a reference to give back.
    Owned<GSettingsSchema, unrefSchema> mediaKeys{
        g_settings_schema_source_lookup(source, kMediaKeys, TRUE)};
    Owned<GSettingsSchema, unrefSchema> custom{
        g_settings_schema_source_lookup(source, kCustomBinding, TRUE)};
    return mediaKeys.value != nullptr && custom.value != nullptr;
}

}  // namespace

std::unique_ptr<GnomeCustomShortcut> GnomeCustomShortcut::create(Log& log, std::string program) {
    if (!schemasPresent()) {
        return nullptr;
    }
    return std::unique_ptr<GnomeCustomShortcut>(new GnomeCustomShortcut(log, std::move(program)));
}

namespace {

// The custom shortcuts in the user's settings: their paths, the keys of one that runs Tavelo
// (ours, or one the user made to run it), and the name of one on `wanted` that runs another.
struct CustomShortcuts {
    std::vector<std::string> paths;
    std::optional<std::string> taveloKeys;
    std::string takenBy;
};

// Goes through the whole list, so where several entries match, the last one gives the keys or the
// name.
CustomShortcuts readCustomShortcuts(GSettings* mediaKeys, const std::string& wanted) {
    CustomShortcuts found;
    gchar** paths = g_settings_get_strv(mediaKeys, "custom-keybindings");
    for (gchar** path = paths; *path != nullptr; ++path) {
        found.paths.emplace_back(*path);
        Owned<GSettings, unrefObject> binding{g_settings_new_with_path(kCustomBinding, *path)};
        gchar* keys = g_settings_get_string(binding.value, "binding");
        gchar* command = g_settings_get_string(binding.value, "command");
        gchar* name = g_settings_get_string(binding.value, "name");
        // Tested before the keys are compared, so that an entry running Tavelo on the wanted keys
        // is never reported as taken by another.
        if (found.paths.back() == kOwnPath ||
            std::string(command).find("tavelo") != std::string::npos) {
            found.taveloKeys = keys;
        } else if (!wanted.empty() && sameAccelerator(keys, wanted)) {
            found.takenBy = name;
        }
        g_free(keys);
        g_free(command);
        g_free(name);
    }
    g_strfreev(paths);
    return found;
}

}  // namespace

std::optional<std::string> GnomeCustomShortcut::taveloShortcut() {
    if (!schemasPresent()) {
        return std::nullopt;
    }
    Owned<GSettings, unrefObject> mediaKeys{g_settings_new(kMediaKeys)};
    // With no wanted keys, the search for a conflict is skipped.
    return readCustomShortcuts(mediaKeys.value, "").taveloKeys;
}

bool GnomeCustomShortcut::registerHotKey(KeyCombination combination, std::function<void()>) {
    const std::string wanted = gnomeAccelerator(combination);
    Owned<GSettings, unrefObject> mediaKeys{g_settings_new(kMediaKeys)};
    auto [list, taveloKeys, takenBy] = readCustomShortcuts(mediaKeys.value, wanted);
    const bool ours = taveloKeys.has_value();
    // Whatever keys that entry has, it is kept, so a user who moved the shortcut does not get a
    // second one.
    if (ours) {
        return true;
    }
    if (!takenBy.empty()) {
        log_.write("GNOME's custom shortcut \"" + takenBy + "\" is on " + wanted +
                   ": bind 'tavelo --toggle' to other keys in Settings to open the panel");
        return false;
    }
    Owned<GSettings, unrefObject> binding{g_settings_new_with_path(kCustomBinding, kOwnPath)};
    // Quoted because the command is one line of text: "/opt/my apps/tavelo" would otherwise split
    // at the space.
    gchar* quoted = g_shell_quote(program_.c_str());
    const std::string command = std::string(quoted) + " --toggle";
    g_free(quoted);
    g_settings_set_string(binding.value, "name", "Tavelo");
    g_settings_set_string(binding.value, "command", command.c_str());
    g_settings_set_string(binding.value, "binding", wanted.c_str());
    // The entry is filled in before its path joins the list, and the list is written whole, with
    // the paths already there, because setting it replaces the old one.
    list.emplace_back(kOwnPath);
    std::vector<const gchar*> values;
    for (const auto& path : list) {
        values.push_back(path.c_str());
    }
    // The array ends with null, as g_settings_set_strv expects; its pointers borrow from `list`,
    // which must outlive the call.
    values.push_back(nullptr);
    g_settings_set_strv(mediaKeys.value, "custom-keybindings", values.data());
    // GSettings writes are asynchronous; this waits until they have been handed over.
    g_settings_sync();
    return true;
}

}  // namespace tavelo::platform
