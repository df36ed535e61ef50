#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "app/KeyMonitor.h"
#include "app/KeyPanel.h"
#include "history/ClipboardStore.h"
#include "platform/Clipboard.h"
#include "platform/DefaultsStore.h"
#include "platform/FocusReturn.h"
#include "platform/HotKey.h"
#include "platform/KeySynthesizer.h"
#include "platform/Log.h"
#include "platform/LoginItem.h"
#include "platform/MainLoop.h"
#include "platform/WindowSystem.h"
#include "popup/KeyCommands.h"
#include "popup/PopupModel.h"
#include "views/HistoryView.h"

namespace tavelo {

// The program-wide values, fixed by the process entry before anything is made.
struct ProgramValues {
    std::int64_t maxItems;
    platform::KeyCombination hotKey;
    std::string version;  // empty when the build has none
};

// The system services the program uses; all outlive the delegate.
struct Services {
    platform::Clipboard& clipboard;
    platform::DefaultsStore& defaults;
    platform::MainLoop& mainLoop;
    platform::Log& log;
    platform::LoginItem& loginItem;
    platform::HotKey* hotKey;  // none where no global hot key can be had
    platform::FocusReturn& focusReturn;
    platform::KeySynthesizer& keySynthesizer;
    platform::WindowSystem* windowSystem;  // none where the toolkit alone must do
};

// Owns every long-lived object: the history (recording from creation on), the popup model (made
// on first use), the panel, the tray item and its menu, the key monitor while the panel shows.
class AppDelegate : public QObject,
                    public popup::PanelActions,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    static constexpr std::string_view kPanelOriginKey = "panelOrigin";
    static constexpr platform::MainLoop::Duration kPasteDelay{120};
    static constexpr platform::MainLoop::Duration kMoveSettleTime{150};

    AppDelegate(Services services, ProgramValues values);
    ~AppDelegate() override;

    // The launch sequence: tray menu, panel, hot key, accessibility check, in this order.
    void applicationDidFinishLaunching();

    void togglePanel();
    void showPanel();
    void hidePanel() override;
    void pick(const std::string& text) override;
    void clearHistory();
    void toggleLogin();
    bool handleKey(const popup::KeyPress& press);
    void simulatePaste();

    ClipboardStore& store() { return *store_; }
    PopupModel& model();
    KeyPanel* panel() { return panel_.get(); }
    views::HistoryView* historyView() { return historyView_; }
    QSystemTrayIcon* statusItem() { return statusItem_.get(); }
    QMenu* statusMenu() { return statusMenu_.get(); }
    QAction* loginItem() { return loginItem_; }
    bool keyMonitorInstalled() const { return keyMonitor_ != nullptr; }

private:
    void setupStatusItem();
    void setupPanel();
    void registerHotKey();
    void requestAccessibility();
    void scheduleSavingPanelOrigin();
    void savePanelOrigin();
    QSize panelFrameSize() const;

    Services services_;
    ProgramValues values_;
    std::shared_ptr<ClipboardStore> store_;
    std::shared_ptr<PopupModel> model_;
    std::unique_ptr<KeyPanel> panel_;
    views::HistoryView* historyView_ = nullptr;
    std::unique_ptr<QMenu> statusMenu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<KeyMonitor> keyMonitor_;
    bool hotKeyRegistered_ = false;
    QAction* loginItem_ = nullptr;
    std::uint64_t moveGeneration_ = 0;
    QSize decorations_;  // what the window manager adds around the panel, once known
    std::optional<QPoint>
        placedAt_;  // where showPanel put the frame: a move there is not the user's
};

}  // namespace tavelo
