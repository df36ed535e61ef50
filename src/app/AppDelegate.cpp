// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>

#include "app/TrayIcon.h"
#include "cli/HistoryCommands.h"
#include "platform/PasteTimings.h"
#include "wording/Texts.h"

namespace tavelo {

AppDelegate::AppDelegate(platform::PlatformServices& services, ProgramValues values)
    : services_(services),
      values_(std::move(values)),
      store_(ClipboardStore::create(services_.clipboard(), services_.defaults(),
                                    services_.mainLoop(), services_.log(), values_.maxItems,
                                    values_.maxEntryBytes)) {}

AppDelegate::~AppDelegate() {
    // Taken out of the tray's menu while the tray is there: Qt deletes the entries it made for
    // the desktop's bar (the tray's D-Bus menu) as each is taken out, and never once the tray is
    // gone.
    if (statusMenu_) {
        statusMenu_->clear();
    }
}

PopupModel& AppDelegate::model() {
    if (!model_) {
        model_ = std::make_shared<PopupModel>(store_);
    }
    return *model_;
}

void AppDelegate::applicationDidFinishLaunching() {
    setupStatusItem();
    setupPanel();
    registerHotKey();
    requestAccessibility();
}

void AppDelegate::queueToggle() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    services_.mainLoop().post([weak] {
        if (auto self = weak.lock()) {
            self->togglePanel();
        }
    });
}

void AppDelegate::makeMenuEntries() {
    const std::string version = values_.version.empty() ? "dev" : values_.version;
    auto* title = new QAction(QString::fromStdString("Tavelo " + version), this);
    title->setEnabled(false);
    auto* show = new QAction(wording::showHistoryTitle(), this);
    // Shown once the menu has gone, so the panel, not the closing menu, ends with the focus;
    // from the panel's own menu, this hides the panel.
    connect(show, &QAction::triggered, this, [this] { queueToggle(); });
    // The other entries act with the panel hidden, as they do from the tray, whose menu takes
    // the focus from it.
    auto* clear = new QAction(wording::clearHistory(), this);
    connect(clear, &QAction::triggered, this, [this] {
        hidePanel();
        clearHistory();
    });
    loginItem_ = new QAction(wording::openAtLogin(), this);
    loginItem_->setCheckable(true);
    loginItem_->setChecked(services_.loginItem().enabled());
    connect(loginItem_, &QAction::triggered, this, [this] {
        hidePanel();
        toggleLogin();
    });
    auto* quit = new QAction(wording::quit(), this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    menuEntries_ = {title, nullptr, show, clear, loginItem_, nullptr, quit};
}

std::unique_ptr<QMenu> AppDelegate::makeMenu(QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    for (QAction* entry : menuEntries_) {
        if (entry != nullptr) {
            menu->addAction(entry);
        } else {
            menu->addSeparator();
        }
    }
    // An action's own shortcut counts only in a menu bar's menus; the open menu itself, which
    // has the keyboard, takes Ctrl+Q.
    QAction* quit = menuEntries_.back();
    auto* quitKey = new QShortcut(quit->shortcut(), menu.get());
    connect(quitKey, &QShortcut::activated, quit, &QAction::trigger);
    return menu;
}

void AppDelegate::setupStatusItem() {
    makeMenuEntries();
    if (services_.statusMenu().shown()) {
        // The desktop draws the menu in its own bar: it is told the entries, and again each
        // time one changes (the login item's mark).
        for (QAction* entry : menuEntries_) {
            if (entry != nullptr) {
                connect(entry, &QAction::changed, this, &AppDelegate::publishBarMenu);
            }
        }
        publishBarMenu();
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        services_.statusMenu().whenWithdrawn([weak] {
            if (auto self = weak.lock()) {
                self->setupTrayItem();
            }
        });
        return;
    }
    setupTrayItem();
}

void AppDelegate::setupTrayItem() {
    statusItem_ = std::make_unique<QSystemTrayIcon>(clipboardIcon());
    statusItem_->setToolTip("Tavelo");
    statusMenu_ = makeMenu(nullptr);
    statusItem_->setContextMenu(statusMenu_.get());
    // A left click opens the same menu, as a status item's click does.
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    statusMenu_->popup(QCursor::pos());
                }
            });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        statusItem_->show();
        return;
    }
    services_.log().write(
        "No system tray is available: Tavelo records the clipboard; its menu opens in the panel "
        "(the Menu key, Shift+F10 or a right click), 'tavelo --help' lists its commands, and a "
        "tray added later shows Tavelo's item from its next start");
    // An X11 tray that starts later still takes the item in; elsewhere Qt looks for a
    // tray only once, and an item shown without one merely warns.
    if (QGuiApplication::platformName() == "xcb") {
        statusItem_->show();
    }
}

void AppDelegate::publishBarMenu() {
    std::vector<platform::StatusMenu::Entry> entries;
    std::vector<QPointer<QAction>> actions;
    for (QAction* entry : menuEntries_) {
        if (entry == nullptr) {
            entries.push_back({});
        } else {
            entries.push_back({.label = entry->text().toStdString(),
                               .enabled = entry->isEnabled(),
                               .checkable = entry->isCheckable(),
                               .checked = entry->isChecked()});
        }
        actions.emplace_back(entry);
    }
    services_.statusMenu().setEntries(std::move(entries), [actions](std::size_t index) {
        if (index < actions.size() && actions[index] && actions[index]->isEnabled()) {
            actions[index]->trigger();
        }
    });
}

void AppDelegate::setupPanel() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    auto onPick = [weak](const std::string& text) {
        if (auto self = weak.lock()) {
            self->pick(text);
        }
    };
    model();  // the first use makes the model
    // The history folded for searching after every change of it (announced before it is made),
    // and now, as loaded at start.
    historyChanged_ = store_->subscribe([weak] {
        if (auto self = weak.lock()) {
            self->services_.mainLoop().post([weak] {
                if (auto changed = weak.lock()) {
                    changed->model_->prepareSearch();
                }
            });
        }
    });
    model_->prepareSearch();
    auto window = std::make_unique<QtPanelWindow>(store_, model_, onPick, services_.windowSystem());
    panelWindow_ = window.get();
    panel_ = popup::PanelController::create(
        std::move(window), *model_,
        {services_.defaults(), services_.screens(), services_.focusReturn(), services_.mainLoop()},
        onPick);
    panelMenu_ = makeMenu(&panelWindow_->panel());
    panelWindow_->setMenu(panelMenu_.get());
}

void AppDelegate::registerHotKey() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The handler does no work itself: it queues the choice between showing and hiding.
    services_.hotKey().registerHotKey(values_.hotKey, [weak] {
        if (auto self = weak.lock()) {
            self->queueToggle();
        }
    });
}

void AppDelegate::requestAccessibility() {
    // No system prompt exists here: the check tells whether picks can be pasted.
    if (!services_.keySynthesizer().trusted()) {
        services_.log().write(platform::kCannotPasteLine);
    }
}

void AppDelegate::togglePanel() {
    panel_->togglePanel();
}

void AppDelegate::showPanel() {
    panel_->showPanel();
}

void AppDelegate::hidePanel() {
    panel_->hidePanel();
}

void AppDelegate::pick(const std::string& text) {
    hidePanel();
    store_->copyToPasteboard(text);
    // The task keeps the delegate alive until it has run.
    services_.mainLoop().runAfter(platform::kPasteDelay,
                                  [self = shared_from_this()] { self->simulatePaste(); });
}

void AppDelegate::simulatePaste() {
    if (!services_.keySynthesizer().trusted()) {
        return;
    }
    services_.keySynthesizer().postPaste();
}

void AppDelegate::clearHistory() {
    store_->clear();
}

platform::InstanceChannel::Answer AppDelegate::answer(
    const platform::InstanceChannel::Request& request) {
    using Command = platform::InstanceChannel::Request::Command;
    switch (request.command) {
        case Command::TogglePanel:
            if (launched()) {
                togglePanel();
            }
            return {};
        case Command::Quit:
            QApplication::quit();
            return {};
        case Command::CopyEntry:
            if (launched()) {
                hidePanel();  // as a pick does
            }
            break;
        default:
            break;
    }
    auto answer = carryOut(request, *store_, services_.loginItem(), services_.log());
    if (loginItem_ != nullptr) {
        loginItem_->setChecked(services_.loginItem().enabled());
    }
    return answer;
}

void AppDelegate::toggleLogin() {
    auto& login = services_.loginItem();
    const auto error = login.enabled() ? login.disable() : login.enable();
    if (error) {
        services_.log().write("Login item error: " + *error);
    }
    loginItem_->setChecked(login.enabled());
}

}  // namespace tavelo
