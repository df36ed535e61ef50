// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMenu>
#include <memory>

#include "app/KeyMonitor.h"
#include "app/KeyPanel.h"
#include "platform/WindowSystem.h"
#include "popup/PanelWindow.h"
#include "views/HistoryView.h"

namespace tavelo {

// The panel as a Qt window holding the history view. Placement goes through the window system
// in its own pixels; the controller speaks the y-up points of platform/Geometry.h.
class QtPanelWindow : public popup::PanelWindow {
public:
    QtPanelWindow(std::shared_ptr<ClipboardStore> store, std::shared_ptr<PopupModel> model,
                  std::function<void(const std::string&)> onPick,
                  platform::WindowSystem& windowSystem);
    ~QtPanelWindow() override;

    void setEvents(Events events) override;
    bool canBePlaced() const override { return windowSystem_.placesWindows(); }
    platform::Size frameSize() override;
    void show(std::optional<platform::Point> origin) override;
    void moveTo(platform::Point origin) override { place(origin); }
    void hide() override;
    bool isVisible() const override;
    bool hasFocus() const override;
    void installKeyMonitor(std::function<bool(const popup::KeyPress&)> monitor) override;
    void removeKeyMonitor() override;

    // The menu the panel opens on the Menu key, Shift+F10 or a right click.
    void setMenu(QMenu* menu);
    // At `globalPosition`, or by the query for the keyboard; an open menu stays as it is.
    void openMenu(std::optional<QPoint> globalPosition);

    KeyPanel& panel() { return *panel_; }
    views::HistoryView& historyView() { return *historyView_; }

private:
    // Gives an open menu's first entry the keyboard, unless a key has chosen one already.
    void chooseFirstMenuEntry();
    platform::WindowSystem::NativeWindow nativeWindow() const;
    // A key for the panel's commands, while the key monitor is installed; true when taken.
    bool handleKey(const QKeyEvent& event);
    void place(platform::Point origin);

    platform::WindowSystem& windowSystem_;
    views::HistoryView* historyView_;  // owned by the panel
    std::unique_ptr<KeyPanel> panel_;
    std::unique_ptr<KeyMonitor> keyMonitor_;
    std::function<bool(const popup::KeyPress&)> monitor_;
    Events events_;
    QMenu* menu_ = nullptr;
    QMetaObject::Connection menuFocus_;
    // The menu holds the keyboard for the panel while it is open, and until what was chosen in
    // it has run (which happens once the menu has gone).
    bool menuHoldsFocus_ = false;
};

}  // namespace tavelo
