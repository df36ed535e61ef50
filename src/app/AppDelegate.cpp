#include "app/AppDelegate.h"

#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QStyle>

#include "app/QtKeyPress.h"
#include "app/ScreenGeometry.h"
#include "app/TrayIcon.h"

namespace tavelo {

AppDelegate::AppDelegate(Services services, ProgramValues values)
    : services_(std::move(services)),
      values_(std::move(values)),
      store_(ClipboardStore::create(services_.clipboard, services_.defaults, services_.mainLoop,
                                    values_.maxItems)) {}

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

void AppDelegate::setupStatusItem() {
    statusItem_ = std::make_unique<QSystemTrayIcon>(clipboardIcon());
    statusItem_->setToolTip("Tavelo");
    statusMenu_ = std::make_unique<QMenu>();

    const std::string version = values_.version.empty() ? "dev" : values_.version;
    QAction* title = statusMenu_->addAction(QString::fromStdString("Tavelo " + version));
    title->setEnabled(false);
    statusMenu_->addSeparator();

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    QAction* show = statusMenu_->addAction(QString::fromUtf8("Mostrar historial (\u2303\u2318V)"));
    // Shown once the menu has gone, so the panel, not the closing menu, ends with the focus.
    connect(show, &QAction::triggered, this, [this, weak] {
        services_.mainLoop.post([weak] {
            if (auto self = weak.lock()) {
                self->togglePanel();
            }
        });
    });
    connect(statusMenu_->addAction("Limpiar historial"), &QAction::triggered, this,
            [this] { clearHistory(); });
    loginItem_ = statusMenu_->addAction(QString::fromUtf8("Abrir al iniciar sesi\u00f3n"));
    loginItem_->setCheckable(true);
    loginItem_->setChecked(services_.loginItem.enabled());
    connect(loginItem_, &QAction::triggered, this, [this] { toggleLogin(); });
    statusMenu_->addSeparator();
    QAction* quit = statusMenu_->addAction("Salir de Tavelo");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);

    statusItem_->setContextMenu(statusMenu_.get());
    // A left click opens the same menu, as a status item's click does.
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    statusMenu_->popup(QCursor::pos());
                }
            });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        services_.log.write(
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
    auto* content = new views::HistoryView(store_, model_, onPick);
    historyView_ = content;
    panel_ = std::make_unique<KeyPanel>(
        content, services_.windowSystem != nullptr && services_.windowSystem->translucentWindows());
    panel_->setHandlers({
        .focusLost = [this] { hidePanel(); },
        .closeRequested = [this] { hidePanel(); },
        .movedWhileVisible = [this] { scheduleSavingPanelOrigin(); },
        .textComposed = [this](const QString& text) { handleKey(composedText(text)); },
        // Asked again once mapped: a request for an unmapped window is often dropped.
        .onScreen =
            [this] {
                // Until the panel was first framed, the window manager put the frame where the
                // window itself was asked to go.
                if (placedAt_ && panel_->frameGeometry().topLeft() != *placedAt_) {
                    panel_->move(*placedAt_);
                }
                if (!panel_->isActiveWindow() && services_.windowSystem != nullptr) {
                    services_.windowSystem->activate(panel_->winId());
                }
            },
    });
    if (services_.windowSystem != nullptr) {
        services_.windowSystem->prepareFloatingWindow(panel_->winId());
    }
}

void AppDelegate::registerHotKey() {
    if (services_.hotKey == nullptr) {
        return;
    }
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    platform::MainLoop& mainLoop = services_.mainLoop;
    // The handler does no work itself: it queues the choice between showing and hiding.
    hotKeyRegistered_ = services_.hotKey->registerHotKey(values_.hotKey, [weak, &mainLoop] {
        mainLoop.post([weak] {
            if (auto self = weak.lock()) {
                self->togglePanel();
            }
        });
    });
}

void AppDelegate::requestAccessibility() {
    // No system prompt exists here: the check tells whether picks can be pasted.
    if (!services_.keySynthesizer.trusted()) {
        services_.log.write(
            "The X server lacks the XTEST extension: picked entries are put on the clipboard "
            "but not pasted");
    }
}

void AppDelegate::togglePanel() {
    if (panel_->isVisible()) {
        hidePanel();
    } else {
        showPanel();
    }
}

QSize AppDelegate::panelFrameSize() const {
    if (decorations_.isValid()) {
        return panel_->size() + decorations_;
    }
    // Until the window manager has framed the panel once, assume a common title bar.
    return panel_->size() + QSize(0, panel_->style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

void AppDelegate::showPanel() {
    services_.focusReturn.rememberActiveWindow();
    model().setQuery("");
    model().setSelected(0);

    const QSize frame = panelFrameSize();
    const auto origin = popup::panelOrigin(
        services_.defaults.string(kPanelOriginKey), geometry::screens(), geometry::mouse(),
        geometry::primaryScreenIndex(),
        {static_cast<double>(frame.width()), static_cast<double>(frame.height())});
    if (origin) {
        placedAt_ = geometry::topLeftFor(*origin, frame);
        panel_->move(*placedAt_);
    }
    historyView_->rebuild();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    const QSize framed = panel_->frameGeometry().size() - panel_->size();
    if (framed.height() > 0) {
        decorations_ = framed;
    }

    // Once the panel is up, so that showing it waits for nothing.
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    services_.mainLoop.post([weakSelf] {
        if (auto self = weakSelf.lock(); self && self->panel_->isVisible()) {
            self->model().prepareSearch();
        }
    });

    if (!keyMonitor_) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        keyMonitor_ = std::make_unique<KeyMonitor>([weak](const QKeyEvent& event) {
            auto self = weak.lock();
            return self && self->handleKey(toKeyPress(event));
        });
    }
}

void AppDelegate::hidePanel() {
    const bool hadFocus = panel_->isVisible() && panel_->isActiveWindow();
    panel_->hide();
    if (hadFocus) {
        services_.focusReturn.giveFocusBack();
    }
    keyMonitor_.reset();
    model().forgetSearchKeys();
}

void AppDelegate::scheduleSavingPanelOrigin() {
    // A drag reports every step; the place is stored once the panel has come to rest, which
    // also spares rewriting the whole defaults file many times a second.
    const auto generation = ++moveGeneration_;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    services_.mainLoop.runAfter(kMoveSettleTime, [weak, generation] {
        if (auto self = weak.lock(); self && self->moveGeneration_ == generation) {
            self->savePanelOrigin();
        }
    });
}

void AppDelegate::savePanelOrigin() {
    const QRect frame = panel_->frameGeometry();
    // Mid-way through a change Qt can report a frame smaller than the panel: not a place.
    if (frame.width() < panel_->width() || frame.height() < panel_->height()) {
        return;
    }
    if (frame.size() != panel_->size()) {
        decorations_ = frame.size() - panel_->size();
    }
    // The window manager confirming our own placement is no move.
    if (placedAt_ && frame.topLeft() == *placedAt_) {
        return;
    }
    services_.defaults.setString(kPanelOriginKey,
                                 popup::formatPoint(geometry::bottomLeftOf(frame)));
}

bool AppDelegate::handleKey(const popup::KeyPress& press) {
    return popup::handleKey(press, model(), *this);
}

void AppDelegate::pick(const std::string& text) {
    hidePanel();
    store_->copyToPasteboard(text);
    // The task keeps the delegate alive until it has run.
    services_.mainLoop.runAfter(kPasteDelay,
                                [self = shared_from_this()] { self->simulatePaste(); });
}

void AppDelegate::simulatePaste() {
    if (!services_.keySynthesizer.trusted()) {
        return;
    }
    services_.keySynthesizer.postPaste();
}

void AppDelegate::clearHistory() {
    store_->clear();
}

void AppDelegate::toggleLogin() {
    auto& login = services_.loginItem;
    const auto error = login.enabled() ? login.disable() : login.enable();
    if (error) {
        services_.log.write("Login item error: " + *error);
    }
    loginItem_->setChecked(login.enabled());
}

}  // namespace tavelo
