// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

#include "app/QtPanelWindow.h"
#include "history/ClipboardStore.h"
#include "platform/InstanceChannel.h"
#include "platform/PlatformServices.h"
#include "popup/PanelController.h"
#include "popup/PopupModel.h"

namespace tavelo {

// The program-wide values, fixed by the process entry before anything is made.
struct ProgramValues {
    std::int64_t maxItems;
    std::size_t maxEntryBytes;  // a longer copied text is not recorded
    platform::KeyCombination hotKey;
    std::string version;  // empty when the build has none
};

// Owns the long-lived objects: the history (recording from creation on), the popup model (made
// on first use), the panel's controller, the tray item and its menu. Runs the launch sequence.
class AppDelegate : public QObject, public std::enable_shared_from_this<AppDelegate> {
public:
    AppDelegate(platform::PlatformServices& services, ProgramValues values);
    ~AppDelegate() override;

    // The launch sequence: tray menu, panel, hot key, accessibility check, in this order.
    void applicationDidFinishLaunching();

    void togglePanel();
    void showPanel();
    void hidePanel();
    void pick(const std::string& text);
    void simulatePaste();
    void clearHistory();
    void toggleLogin();
    // What a later start asked for (`tavelo --list`, `--quit`…), carried out and answered.
    platform::InstanceChannel::Answer answer(const platform::InstanceChannel::Request& request);

    // Whether the launch sequence has run.
    bool launched() const { return panel_ != nullptr; }
    ClipboardStore& store() { return *store_; }
    PopupModel& model();
    popup::PanelController& panel() { return *panel_; }
    QtPanelWindow& panelWindow() { return *panelWindow_; }
    QSystemTrayIcon* statusItem() { return statusItem_.get(); }
    QMenu* statusMenu() { return statusMenu_.get(); }
    // The same entries, opened inside the panel (the Menu key, Shift+F10, a right click).
    QMenu* panelMenu() { return panelMenu_.get(); }
    QAction* loginItem() { return loginItem_; }

private:
    void setupStatusItem();
    // A tray item with the menu, where the desktop draws no menu of its own.
    void setupTrayItem();
    // The menu's entries, shared by the tray's menu and the panel's.
    void makeMenuEntries();
    std::unique_ptr<QMenu> makeMenu(QWidget* parent);
    void setupPanel();
    void registerHotKey();
    // The menu's entries to the desktop's own bar, where it shows one.
    void publishBarMenu();
    void requestAccessibility();
    // Runs togglePanel once the work already queued is done.
    void queueToggle();

    platform::PlatformServices& services_;
    ProgramValues values_;
    std::shared_ptr<ClipboardStore> store_;
    std::shared_ptr<PopupModel> model_;
    ChangeNotifier::Subscription historyChanged_;  // folds the history for searching anew
    std::shared_ptr<popup::PanelController> panel_;
    QtPanelWindow* panelWindow_ = nullptr;  // owned by the controller
    std::unique_ptr<QMenu> statusMenu_;
    std::unique_ptr<QMenu> panelMenu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    QList<QAction*> menuEntries_;  // children of the delegate
    QAction* loginItem_ = nullptr;
};

}  // namespace tavelo
