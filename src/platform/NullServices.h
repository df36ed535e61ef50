// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <variant>

#include "platform/Clipboard.h"
#include "platform/DefaultsStore.h"
#include "platform/FocusReturn.h"
#include "platform/HotKey.h"
#include "platform/KeySynthesizer.h"
#include "platform/LoginItem.h"
#include "platform/StatusMenu.h"
#include "platform/WindowSystem.h"

// Stand-ins for the services a session may lack: each does nothing and says so where asked.
namespace tavelo::platform {

// Defaults kept for the run only, where there is no place to keep them.
class MemoryDefaultsStore : public DefaultsStore {
public:
    using Value = std::variant<std::string, std::vector<std::string>>;

    std::optional<std::vector<std::string>> stringList(std::string_view key) const override {
        return get<std::vector<std::string>>(key);
    }
    std::optional<std::string> string(std::string_view key) const override {
        return get<std::string>(key);
    }
    void setStringList(std::string_view key, const TextList& value) override {
        values.insert_or_assign(std::string(key), value.toVector());
    }
    void setString(std::string_view key, std::string_view value) override {
        values.insert_or_assign(std::string(key), std::string(value));
    }

    std::map<std::string, Value, std::less<>> values;

private:
    template <typename T>
    std::optional<T> get(std::string_view key) const {
        const auto found = values.find(key);
        if (found == values.end() || !std::holds_alternative<T>(found->second)) {
            return std::nullopt;
        }
        return std::get<T>(found->second);
    }
};

// A login item that cannot be had, with the reason it gives.
class NoLoginItem : public LoginItem {
public:
    explicit NoLoginItem(std::string reason) : reason_(std::move(reason)) {}
    bool enabled() const override { return false; }
    std::optional<std::string> enable() override { return reason_; }
    std::optional<std::string> disable() override { return std::nullopt; }

private:
    std::string reason_;
};

// A clipboard nobody writes to and that keeps nothing: for the history where no session is.
class NoClipboard : public Clipboard {
public:
    std::int64_t changeCount() const override { return 0; }
    bool watchChanges(std::function<void()>) override { return true; }
    std::optional<std::vector<std::string>> types() const override { return std::nullopt; }
    CopyVerdict verdict() const override { return CopyVerdict::Recordable; }
    std::optional<std::string> plainText() const override { return std::nullopt; }
    std::optional<std::size_t> plainTextSize() const override { return std::nullopt; }
    void clearContents() override {}
    void setPlainText(const std::string&) override {}
};

class NoHotKey : public HotKey {
public:
    bool registerHotKey(KeyCombination, std::function<void()>) override { return false; }
};

class NoKeySynthesizer : public KeySynthesizer {
public:
    bool trusted() const override { return false; }
    void postPaste() override {}
};

class NoStatusMenu : public StatusMenu {
public:
    bool shown() const override { return false; }
    void setEntries(std::vector<Entry>, std::function<void(std::size_t)>) override {}
};

class NoFocusReturn : public FocusReturn {
public:
    void rememberActiveWindow() override {}
    void giveFocusBack() override {}
};

// A window system that leaves everything to Qt and the compositor.
class NoWindowSystem : public WindowSystem {
public:
    void prepareFloatingWindow(NativeWindow, Events) override {}
    void forgetWindow(NativeWindow) override {}
    bool placesWindows() const override { return false; }
    bool tracksFocus() const override { return false; }
    FrameExtents frameExtents(NativeWindow) override { return {}; }
    void placeFrame(NativeWindow, PixelPoint) override {}
    void willShow(NativeWindow) override {}
    void willHide(NativeWindow) override {}
    void activate(NativeWindow) override {}
    bool translucentWindows() override { return true; }
};

}  // namespace tavelo::platform
