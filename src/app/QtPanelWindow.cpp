// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtPanelWindow.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>

#include "app/QtKeyPress.h"
#include "platform/qt/QtScreens.h"
#include "views/AccessibleViews.h"

namespace tavelo {
namespace {

using platform::WindowSystem;

// Qt's logical coordinates and the window system's pixels share each screen's top-left corner
// and differ in scale inside it.
const QScreen* screenForLogical(QPointF point) {
    const QScreen* screen = QGuiApplication::screenAt(point.toPoint());
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

WindowSystem::PixelPoint toPixels(QPointF logical) {
    const QScreen* screen = screenForLogical(logical);
    const QPointF corner = screen != nullptr ? QPointF(screen->geometry().topLeft()) : QPointF();
    const qreal scale = screen != nullptr ? screen->devicePixelRatio() : 1;
    const QPointF pixels = corner + (logical - corner) * scale;
    return {static_cast<int>(std::lround(pixels.x())), static_cast<int>(std::lround(pixels.y()))};
}

QPointF toLogical(WindowSystem::PixelPoint pixels) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const qreal scale = screen->devicePixelRatio();
        const QRectF inPixels(geometry.topLeft(), QSizeF(geometry.size()) * scale);
        if (inPixels.contains(pixels.x, pixels.y)) {
            return QPointF(geometry.topLeft()) +
                   (QPointF(pixels.x, pixels.y) - QPointF(geometry.topLeft())) / scale;
        }
    }
    return {double(pixels.x), double(pixels.y)};
}

// The desktop's usual keys for a window's menu.
bool isMenuKey(const QKeyEvent& event) {
    const auto modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

constexpr QPoint kMenuOffset{12, 12};

}  // namespace

QtPanelWindow::QtPanelWindow(std::shared_ptr<ClipboardStore> store,
                             std::shared_ptr<PopupModel> model,
                             std::function<void(const std::string&)> onPick,
                             platform::WindowSystem& windowSystem)
    : windowSystem_(windowSystem),
      historyView_(new views::HistoryView(std::move(store), std::move(model), std::move(onPick))),
      panel_(std::make_unique<KeyPanel>(historyView_, windowSystem.translucentWindows())) {
    // A screen reader, told the window has the focus (when it is shown, or back from its menu),
    // then hears which entry is selected.
    QObject::connect(
        qApp, &QGuiApplication::focusWindowChanged, panel_.get(),
        [this](QWindow* window) {
            if (window == panel_->windowHandle()) {
                views::selectionFocused(historyView_->list());
            }
        },
        Qt::QueuedConnection);
    panel_->setHandlers({
        // Where the window system cannot tell a window manager's grab from a loss of focus, the
        // Qt's deactivation counts.
        .deactivated =
            [this] {
                if (!windowSystem_.tracksFocus() && events_.focusLost) {
                    events_.focusLost();
                }
            },
        .closeRequested =
            [this] {
                if (events_.closeRequested) {
                    events_.closeRequested();
                }
            },
        .textComposed =
            [this](const QString& text) {
                if (monitor_) {
                    monitor_(composedText(text));
                }
            },
        .composing =
            [this](const QString& text, const QList<QInputMethodEvent::Attribute>& attributes) {
                historyView_->showComposing(text, attributes);
            },
        .keyPressed = [this](const QKeyEvent& event) { return handleKey(event); },
        .menuRequested = [this](std::optional<QPoint> at) { openMenu(at); },
    });
    windowSystem_.prepareFloatingWindow(
        nativeWindow(), {
                            .focusLost =
                                [this] {
                                    if (events_.focusLost) {
                                        events_.focusLost();
                                    }
                                },
                            .iconified =
                                [this] {
                                    if (events_.iconified) {
                                        events_.iconified();
                                    }
                                },
                            .moved =
                                [this](WindowSystem::PixelPoint frameTopLeft) {
                                    if (events_.movedTo) {
                                        const QRectF frame(
                                            toLogical(frameTopLeft),
                                            QSizeF(frameSize().width, frameSize().height));
                                        events_.movedTo(platform::QtScreens::bottomLeftOf(frame));
                                    }
                                },
                            .frameChanged =
                                [this] {
                                    if (events_.frameResized) {
                                        events_.frameResized();
                                    }
                                },
                        });
}

QtPanelWindow::~QtPanelWindow() {
    windowSystem_.forgetWindow(nativeWindow());
}

WindowSystem::NativeWindow QtPanelWindow::nativeWindow() const {
    return static_cast<WindowSystem::NativeWindow>(panel_->winId());
}

void QtPanelWindow::setEvents(Events events) {
    events_ = std::move(events);
}

platform::Size QtPanelWindow::frameSize() {
    const auto extents = windowSystem_.frameExtents(nativeWindow());
    const qreal scale = panel_->devicePixelRatioF();
    return {panel_->width() + (extents.left + extents.right) / scale,
            panel_->height() + (extents.top + extents.bottom) / scale};
}

void QtPanelWindow::place(platform::Point origin) {
    const platform::Size size = frameSize();
    const QPointF frameTopLeft = platform::QtScreens::topLeftFor(origin, size.height);
    const auto extents = windowSystem_.frameExtents(nativeWindow());
    const qreal scale = panel_->devicePixelRatioF();
    // Qt keeps its own idea of the window's place, and names it in the hints the window manager
    // reads (some place a window themselves where those name none): the same place for both.
    const QPointF client = frameTopLeft + QPointF(extents.left, extents.top) / scale;
    panel_->windowHandle()->setPosition(client.toPoint());
    windowSystem_.placeFrame(nativeWindow(), toPixels(frameTopLeft));
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void QtPanelWindow::show(std::optional<platform::Point> origin) {
    // A panel minimised by the window manager would otherwise be mapped minimised again.
    panel_->setWindowState(panel_->windowState() & ~Qt::WindowMinimized);
    windowSystem_.willShow(nativeWindow());
    if (origin && canBePlaced()) {
        place(*origin);
    }
    historyView_->rebuild();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    // The panel itself has the keyboard, so the input method composes what is typed.
    panel_->setFocus(Qt::ActiveWindowFocusReason);
    windowSystem_.activate(nativeWindow());
    // The input method places its candidates by the caret, where the panel is now.
    QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void QtPanelWindow::hide() {
    // What was being composed goes with the panel, not into its next showing.
    if (panel_->hasFocus()) {
        QGuiApplication::inputMethod()->reset();
    }
    historyView_->showComposing({}, {});
    windowSystem_.willHide(nativeWindow());
    panel_->hide();
}

bool QtPanelWindow::isVisible() const {
    return panel_->isVisible();
}

bool QtPanelWindow::hasFocus() const {
    return menuHoldsFocus_ ||
           (panel_->windowHandle() != nullptr && panel_->windowHandle()->isActive());
}

void QtPanelWindow::installKeyMonitor(std::function<bool(const popup::KeyPress&)> monitor) {
    monitor_ = std::move(monitor);
    keyMonitor_ = std::make_unique<KeyMonitor>(
        *panel_->windowHandle(), [this](const QKeyEvent& event) { return handleKey(event); });
}

void QtPanelWindow::setMenu(QMenu* menu) {
    menu_ = menu;
    QObject::connect(menu_, &QMenu::aboutToHide, panel_.get(), [this] {
        QObject::disconnect(menuFocus_);
        // Once the entry chosen (if one was) has acted: the keys are the panel's again where it
        // is still shown.
        QTimer::singleShot(0, panel_.get(), [this] {
            menuHoldsFocus_ = false;
            if (panel_->isVisible()) {
                panel_->setFocus(Qt::PopupFocusReason);
            }
        });
    });
}

void QtPanelWindow::openMenu(std::optional<QPoint> globalPosition) {
    if (menu_ == nullptr || !isVisible() || menu_->isVisible()) {
        return;
    }
    menuHoldsFocus_ = hasFocus();
    // Not handed back as the menu closes: an entry chosen hides the panel, and a screen reader
    // would be told of the panel's focus for that moment.
    panel_->clearFocus();
    if (globalPosition) {
        menu_->popup(*globalPosition);
        return;
    }
    // For the keyboard: over the list, below the query the user is typing, its first entry
    // chosen as a keyboard's menu opens (a screen reader says where the keys start).
    menu_->popup(historyView_->mapToGlobal(historyView_->listTopLeft() + kMenuOffset));
    // On X11 the menu's window takes the focus, and Qt tells a screen reader that it is active
    // as it does: the entry is chosen after that, to be what the reader says last, and before
    // any key that follows. Elsewhere the panel keeps the keyboard while its menu is open.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        chooseFirstMenuEntry();
        return;
    }
    menuFocus_ = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, menu_,
                                  [this](QWindow* window) {
                                      if (window == menu_->windowHandle()) {
                                          QObject::disconnect(menuFocus_);
                                          chooseFirstMenuEntry();
                                      }
                                  });
}

void QtPanelWindow::chooseFirstMenuEntry() {
    const auto actions = menu_->actions();
    const auto first = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
        return action->isEnabled() && !action->isSeparator() && action->isVisible();
    });
    // A key already pressed in the menu has chosen.
    if (menu_->isVisible() && menu_->activeAction() == nullptr && first != actions.end()) {
        menu_->setActiveAction(*first);
    }
}

bool QtPanelWindow::handleKey(const QKeyEvent& event) {
    if (!monitor_) {
        return false;
    }
    if (isMenuKey(event)) {
        openMenu(std::nullopt);
        return true;
    }
    return monitor_(toKeyPress(event));
}

void QtPanelWindow::removeKeyMonitor() {
    keyMonitor_.reset();
    monitor_ = nullptr;
}

}  // namespace tavelo
