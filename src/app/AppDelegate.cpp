#include "app/AppDelegate.h"

#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QShortcut>

#include "app/TrayIcon.h"
#include "views/ViewTexts.h"

namespace tavelo {

AppDelegate::AppDelegate(platform::PlatformServices& services, ProgramValues values)
    : services_(services),
      values_(std::move(values)),
      store_(ClipboardStore::create(services_.clipboard(), services_.defaults(),
                                    services_.mainLoop(), services_.log(), values_.maxItems,
                                    values_.maxEntryBytes)) {}

AppDelegate::~AppDelegate() = default;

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

void AppDelegate::setupStatusItem() {
    statusItem_ = std::make_unique<QSystemTrayIcon>(clipboardIcon());
    statusItem_->setToolTip("Tavelo");
    statusMenu_ = std::make_unique<QMenu>();

    const std::string version = values_.version.empty() ? "dev" : values_.version;
    QAction* title = statusMenu_->addAction(QString::fromStdString("Tavelo " + version));
    title->setEnabled(false);
    statusMenu_->addSeparator();

    QAction* show = statusMenu_->addAction(views::showHistoryTitle());
    // Shown once the menu has gone, so the panel, not the closing menu, ends with the focus.
    connect(show, &QAction::triggered, this, [this] { queueToggle(); });
    connect(statusMenu_->addAction("Limpiar historial"), &QAction::triggered, this,
            [this] { clearHistory(); });
    loginItem_ = statusMenu_->addAction(QString::fromUtf8("Abrir al iniciar sesi\u00f3n"));
    loginItem_->setCheckable(true);
    loginItem_->setChecked(services_.loginItem().enabled());
    connect(loginItem_, &QAction::triggered, this, [this] { toggleLogin(); });
    statusMenu_->addSeparator();
    QAction* quit = statusMenu_->addAction("Salir de Tavelo");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    // The action's own shortcut counts only in a menu bar's menus; the open menu itself, which
    // has the keyboard, takes Ctrl+Q.
    auto* quitKey = new QShortcut(quit->shortcut(), statusMenu_.get());
    connect(quitKey, &QShortcut::activated, quit, &QAction::trigger);

    statusItem_->setContextMenu(statusMenu_.get());
    // A left click opens the same menu, as a status item's click does.
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    statusMenu_->popup(QCursor::pos());
                }
            });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        services_.log().write(
            "No system tray is available: Tavelo records the clipboard, and running tavelo again "
            "opens the panel");
    }
    statusItem_->show();
}

void AppDelegate::setupPanel() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    auto onPick = [weak](const std::string& text) {
        if (auto self = weak.lock()) {
            self->pick(text);
        }
    };
    model();  // the first use makes the model
    auto window = std::make_unique<QtPanelWindow>(store_, model_, onPick, services_.windowSystem());
    panelWindow_ = window.get();
    panel_ = popup::PanelController::create(
        std::move(window), *model_,
        {services_.defaults(), services_.screens(), services_.focusReturn(), services_.mainLoop()},
        onPick);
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
        services_.log().write(
            "Tavelo cannot send key strokes here: picked entries are put on the clipboard but "
            "not pasted");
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
    services_.mainLoop().runAfter(kPasteDelay,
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

void AppDelegate::toggleLogin() {
    auto& login = services_.loginItem();
    const auto error = login.enabled() ? login.disable() : login.enable();
    if (error) {
        services_.log().write("Login item error: " + *error);
    }
    loginItem_->setChecked(login.enabled());
}

}  // namespace tavelo
