// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/HistoryView.h"

#include <QFrame>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "views/AccessibleViews.h"
#include "views/ClipRow.h"
#include "views/ViewStyle.h"
#include "wording/Texts.h"

namespace tavelo::views {
namespace {

// Builds the panel's content: a header with query and match count, the list or a text in its
// place, and a footer. Changes in the store or the model reach scheduleRebuild(), which queues one
// rebuild(); that fills the header, swaps list and text, and hands the row count to the list. The
// list uses that count for scrolling and hit tests but reads the rows themselves from the model
// when it paints or is clicked. Text being composed takes a separate path through showComposing()
// to the header, and inputMethodQuery() answers from the header's state.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

void drawMagnifyingGlass(QPainter& painter, const QRectF& box, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, std::max(1.5, box.width() / 9));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal radius = box.width() * 0.32;
    // Moved in by the pen's width so the stroke stays inside the box. A box 18 wide gets a pen of
    // 2, a radius of 5.76 and a centre 7.76 from the left and top.
    const QPointF centre(box.left() + radius + pen.widthF(), box.top() + radius + pen.widthF());
    painter.drawEllipse(centre, radius, radius);
    // The cosine of 45 degrees: the handle starts on the circle's rim, not at its centre.
    const qreal reach = radius * 0.7071;
    painter.drawLine(centre + QPointF(reach, reach), box.bottomRight() - QPointF(1, 1));
    painter.restore();
}

}  // namespace

HeaderBar::HeaderBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    claimAccessibleInterface(*this);
}

void HeaderBar::show(const std::string& query, std::int64_t count) {
    const auto text = wording::headerQuery(query);
    query_ = text.text;
    placeholder_ = text.isPlaceholder;
    count_ = wording::matchCount(count);
    const QString before = typed_;
    // typed_ stays empty while the placeholder shows, so neither input methods nor assistive
    // technologies take the placeholder for typed text. It is updated before the notifications, so
    // listeners that ask back get the new value, and a change of the count alone notifies nobody.
    typed_ = placeholder_ ? QString() : query_;
    if (typed_ != before) {
        queryChanged(*this, before);
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    }
    update();
}

QSize HeaderBar::sizeHint() const {
    const int line =
        std::max(QFontMetrics(style::header()).height(), QFontMetrics(style::caption()).height());
    return {HistoryView::kContentSize.width(), line + 2 * kPadding};
}

// The room between the magnifying glass and the count, so it narrows as the count's text grows.
// Painting and caret placement both use it and must agree. With content from 10 to 309, an ascent
// of 14, spacing 8 and a count 40 wide, left is 32 and the width 309 - 40 - 8 - 32 = 229.
QRect HeaderBar::queryRect() const {
    const QRect content = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const int left = content.left() + QFontMetrics(style::header()).ascent() + kSpacing;
    const int countWidth = QFontMetrics(style::caption()).horizontalAdvance(count_);
    return {left, content.top(), content.right() - countWidth - kSpacing - left, content.height()};
}

void HeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect content = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QFontMetrics headerMetrics(style::header());
    const int iconSize = headerMetrics.ascent();
    drawMagnifyingGlass(
        painter, QRectF(content.left(), content.center().y() - iconSize / 2.0, iconSize, iconSize),
        style::secondary(palette()));

    painter.setFont(style::caption());
    painter.setPen(style::secondary(palette()));
    painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, count_);

    const QRect queryRect = this->queryRect();
    painter.setFont(style::header());
    // A composition replaces the plain drawing, placeholder included. It may start left of its
    // room to keep the caret in view, so it is clipped to stay off the icon.
    if (!composing_.isEmpty()) {
        painter.setPen(style::primary(palette()));
        painter.setClipRect(queryRect);
        QTextLayout layout;
        const QPointF origin = layOutQuery(layout);
        layout.draw(&painter, origin);
        if (composingCaretShown_) {
            layout.drawCursor(&painter, origin, caretPosition());
        }
        return;
    }
    // A query wider than the header shows its end, where the typing happens.
    painter.setPen(placeholder_ ? style::secondary(palette()) : style::primary(palette()));
    painter.drawText(queryRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     headerMetrics.elidedText(query_, Qt::ElideLeft, queryRect.width()));
}

// Lays out the typed text followed by the composition and returns where to draw it. paintEvent()
// and caretRect() both go through here, so the caret reported to the input method is the one on
// screen.
QPointF HeaderBar::layOutQuery(QTextLayout& layout) const {
    layout.setText(typed_ + composing_);
    layout.setFont(style::header());
    QList<QTextLayout::FormatRange> formats = composingFormats_;
    for (auto& format : formats) {
        // The input method counts from the start of its own text, which here follows the typed
        // text: with 3 characters typed, a range at 0 moves to 3.
        format.start += int(typed_.size());
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Sized by characters, not pixels, so one line takes the whole text however narrow the header
    // is.
    line.setNumColumns(int(layout.text().size()));
    layout.endLayout();

    const QRect room = queryRect();
    const qreal caretX = line.cursorToX(caretPosition());
    // Shifts left only when the caret would pass the right edge. In a room 200 wide, a caret at
    // 250 gives 199 - 250 = -51 and lands on the last pixel column; a caret at 50 gives 0.
    const qreal scrolled = std::min<qreal>(0, room.width() - 1 - caretX);
    return {room.left() + scrolled, room.top() + (room.height() - line.height()) / 2};
}

QRect HeaderBar::caretRect() const {
    QTextLayout layout;
    const QPointF origin = layOutQuery(layout);
    const QTextLine line = layout.lineAt(0);
    const qreal x = origin.x() + line.cursorToX(caretPosition());
    return QRectF(x, origin.y(), 1, line.height()).toAlignedRect();
}

// Each call replaces the previous composition entirely, and an empty text ends it. Unless an
// attribute says otherwise, the caret goes to the end and is not drawn.
void HeaderBar::showComposing(const QString& text,
                              const QList<QInputMethodEvent::Attribute>& attributes) {
    composing_ = text;
    composingFormats_.clear();
    composingCaret_ = int(text.size());
    composingCaretShown_ = false;
    bool formatted = false;
    for (const auto& attribute : attributes) {
        if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextFormat format = qvariant_cast<QTextFormat>(attribute.value);
            if (format.isCharFormat()) {
                composingFormats_.append(
                    {attribute.start, attribute.length, format.toCharFormat()});
                formatted = true;
            }
        } else if (attribute.type == QInputMethodEvent::Cursor) {
            // Clamped because the position comes from the input method and is later used as an
            // index into the layout. A length of 0 asks for a hidden caret.
            composingCaret_ = std::clamp(attribute.start, 0, int(text.size()));
            composingCaretShown_ = attribute.length != 0;
        }
    }
    // Without formats from the input method, an underline sets the unfinished text apart from what
    // is already typed.
    if (!formatted && !text.isEmpty()) {
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        composingFormats_.append({0, int(text.size()), underlined});
    }
    update();
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

EmptyText::EmptyText(QWidget* parent) : QLabel(wording::emptyList(), parent) {
    setAlignment(Qt::AlignCenter);
    setFont(style::body());
    // An explicit hide, so showsEmptyText() is false until rebuild() finds no rows.
    hide();
    claimAccessibleInterface(*this);
}

ClipList::ClipList(std::shared_ptr<PopupModel> model,
                   std::function<void(const std::string&)> onPick, QWidget* parent)
    : QAbstractScrollArea(parent), model_(std::move(model)), onPick_(std::move(onPick)) {
    setFrameShape(QFrame::NoFrame);
    // The keys go to the panel, whose input method composes accents; the list only shows.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    claimAccessibleInterface(*this);
}

// The row's top in the content, before scrolling; callers subtract the scroll bar's value to get
// viewport coordinates.
int ClipList::rowTop(std::int64_t row) const {
    return kPadding + static_cast<int>(row) * (ClipRow::height() + kRowSpacing);
}

QRect ClipList::rowRect(std::size_t row) const {
    return {kPadding, rowTop(static_cast<std::int64_t>(row)) - verticalScrollBar()->value(),
            viewport()->width() - 2 * kPadding, ClipRow::height()};
}

void ClipList::updateScrollRange() {
    // rowTop() of the row after the last includes one spacing too many, which is taken off before
    // the bottom padding is added. With padding 6, height 30, spacing 2 and 3 rows: 102 - 2 + 6 =
    // 106.
    const int contentHeight =
        rowCount_ == 0 ? 0 : rowTop(static_cast<std::int64_t>(rowCount_)) - kRowSpacing + kPadding;
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(ClipRow::height() + kRowSpacing);
}

void ClipList::rebuild(std::size_t rowCount, bool justAppeared) {
    rowCount_ = rowCount;
    // Comes before any setValue(), because the scroll bar clamps values to its current range.
    updateScrollRange();
    const std::int64_t selected = model_->selected();
    if (justAppeared) {
        verticalScrollBar()->setValue(0);
    } else if (selected != lastSelected_ && selected >= 0 &&
               selected < static_cast<std::int64_t>(rowCount_)) {
        const int top = rowTop(selected);
        const int bottom = top + ClipRow::height();
        const int visibleTop = verticalScrollBar()->value();
        const int visibleBottom = visibleTop + viewport()->height();
        // Moves just far enough to show the whole row. In a viewport of 100 at value 0, a row from
        // 102 to 132 scrolls to 32; a row above the visible part is brought to the top edge
        // instead.
        if (bottom > visibleBottom) {
            verticalScrollBar()->setValue(bottom - viewport()->height());
        } else if (top < visibleTop) {
            verticalScrollBar()->setValue(top);
        }
    }
    lastSelected_ = selected;
    viewport()->update();
    listChanged(*this);
}

void ClipList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The range depends on the viewport's height, so it has to follow every resize.
    updateScrollRange();
}

void ClipList::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const auto rows = model_->filtered();
    const int rowHeight = ClipRow::height();
    const int offset = verticalScrollBar()->value();
    const int width = viewport()->width() - 2 * kPadding;
    const QRect dirty = event->rect();
    // Only the rows that meet the visible, dirty area are built.
    const int first = std::max(0, (dirty.top() + offset - kPadding) / (rowHeight + kRowSpacing));
    for (auto row = static_cast<std::size_t>(first); row < rows.size(); ++row) {
        const int top = rowTop(static_cast<std::int64_t>(row)) - offset;
        if (top > dirty.bottom()) {
            break;
        }
        const ClipRow clipRow(rows[row], static_cast<std::int64_t>(row),
                              static_cast<std::int64_t>(row) == model_->selected());
        clipRow.paint(painter, QRect(kPadding, top, width, rowHeight), palette(),
                      preview(clipRow, rows[row], width));
    }
}

// Keeps the layouts of rows painted so far, so scrolling or moving the selection does not measure
// them again. The returned reference holds until the cache is next cleared, so use it at once.
const QTextLayout& ClipList::preview(const ClipRow& row, std::string_view text, int rowWidth) {
    // The texts of one revision of the history stay where they are: their addresses name them.
    const auto revision = model_->store().revision();
    const QFont font = style::body();
    // Anything a layout depends on empties the cache. The revision matters most: after a change,
    // an old address could name a different text.
    if (revision != previewsRevision_ || rowWidth != previewsRowWidth_ || font != previewsFont_) {
        previews_.clear();
        previewsRevision_ = revision;
        previewsRowWidth_ = rowWidth;
        previewsFont_ = font;
    }
    auto& layout = previews_[text.data()];
    if (!layout) {
        layout = row.previewLayout(ClipRow::previewWidth(rowWidth), font);
    }
    return *layout;
}

// The row under a point of the viewport, or nothing over the padding, the gaps and the space below
// the last row.
std::optional<std::size_t> ClipList::rowAt(QPoint point) const {
    const int y = point.y() + verticalScrollBar()->value() - kPadding;
    // The negative check must come before the division and the cast to an unsigned row.
    if (y < 0 || point.x() < kPadding || point.x() >= viewport()->width() - kPadding) {
        return std::nullopt;
    }
    const int pitch = ClipRow::height() + kRowSpacing;
    const auto row = static_cast<std::size_t>(y / pitch);
    // The remainder tells a row from the gap under it: with height 30 and pitch 32, y = 63 is row
    // 1 with remainder 31, so it hits nothing.
    if (y % pitch >= ClipRow::height() || row >= rowCount_) {
        return std::nullopt;
    }
    return row;
}

void ClipList::mousePressEvent(QMouseEvent* event) {
    pressedRow_ =
        event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : std::nullopt;
    if (!pressedRow_) {
        event->ignore();  // the background: the panel may be dragged from here
    }
}

void ClipList::mouseReleaseEvent(QMouseEvent* event) {
    const auto row = rowAt(event->position().toPoint());
    // A pick needs press and release on the same row; dragging off it cancels. Past this check row
    // holds a value, since it equals pressedRow_.
    if (!pressedRow_ || row != pressedRow_) {
        pressedRow_.reset();
        event->ignore();
        return;
    }
    pressedRow_.reset();
    // The model may already hold fewer rows than the last rebuild() counted, because rebuilding is
    // queued, so the index is checked again.
    const auto rows = model_->filtered();
    if (*row < rows.size()) {
        // Passes a copy of the text, so it stays valid even if the callback changes the history.
        onPick_(std::string(rows[*row]));
    }
}

HistoryView::HistoryView(std::shared_ptr<ClipboardStore> store, std::shared_ptr<PopupModel> model,
                         std::function<void(const std::string&)> onPick, QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      model_(std::move(model)),
      onPick_(std::move(onPick)) {
    setFixedSize(kContentSize);
    // Both subscriptions lead to the same scheduling, so a change in the store that also alters
    // the model still costs one rebuild.
    storeSubscription_ = store_->subscribe([this] { scheduleRebuild(); });
    modelSubscription_ = model_->subscribe([this] { scheduleRebuild(); });
}

void HistoryView::ensureBuilt() {
    // The widgets (and the fonts they load) come with the first showing, not at start.
    if (list_ != nullptr) {
        return;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header_ = new HeaderBar(this);
    // The list and the text in its place are siblings, one of them hidden: a screen reader
    // meets no container between the window and the list.
    list_ = new ClipList(model_, onPick_, this);
    emptyText_ = new EmptyText(this);
    list_->setEmptyText(emptyText_);
    QPalette secondary = emptyText_->palette();
    secondary.setColor(QPalette::WindowText, style::secondary(palette()));
    emptyText_->setPalette(secondary);

    auto* footer = new QLabel(wording::footer(), this);
    footer->setFont(style::caption2());
    footer->setPalette(secondary);
    footer->setAlignment(Qt::AlignCenter);
    footer->setContentsMargins(5, 5, 5, 5);

    layout->addWidget(header_);
    layout->addWidget(divider(this));
    // List and text have the same stretch, and a hidden widget takes no room in the layout, so
    // whichever is shown fills the space between the dividers.
    layout->addWidget(list_, 1);
    layout->addWidget(emptyText_, 1);
    layout->addWidget(divider(this));
    layout->addWidget(footer);
}

// Builds the widgets if needed, so callers get a list even before the first showing.
ClipList& HistoryView::list() {
    ensureBuilt();
    return *list_;
}

bool HistoryView::showsEmptyText() const {
    // isHidden() reports the widget's own state, so the answer also holds while the whole panel is
    // off screen, where isVisible() would be false.
    return emptyText_ != nullptr && !emptyText_->isHidden();
}

// In this view's coordinates. Before the widgets exist it is the origin.
QPoint HistoryView::listTopLeft() const {
    const QWidget* shown = showsEmptyText() ? static_cast<const QWidget*>(emptyText_) : list_;
    return shown != nullptr ? shown->geometry().topLeft() : QPoint();
}

void HistoryView::scheduleRebuild() {
    // Nothing is built while hidden: showing the panel builds it. Announcements come before
    // the value changes: build once the change is made.
    if (!isVisible()) {
        return;
    }
    // Several changes before the event loop runs again share one rebuild. The call is queued on
    // this object, so Qt drops it if the view is destroyed first.
    if (!rebuildPending_) {
        rebuildPending_ = true;
        const auto rebuildAll = [this] { rebuild(); };
        QMetaObject::invokeMethod(this, rebuildAll, Qt::QueuedConnection);
    }
}

void HistoryView::rebuild() {
    ensureBuilt();
    // Cleared before the model is read, so a change announced during the rebuild queues another
    // one.
    rebuildPending_ = false;
    const auto rows = model_->filtered();
    header_->show(model_->query(), static_cast<std::int64_t>(rows.size()));
    // Must be read before setHidden() below: a list that comes back after the empty text starts at
    // its top. Visibility is settled before list_->rebuild(), because that call tells assistive
    // technologies about the change.
    const bool listWasShown = !list_->isHidden();
    list_->setHidden(rows.empty());
    emptyText_->setHidden(!rows.empty());
    list_->rebuild(rows.size(), !rows.empty() && !listWasShown);
}

void HistoryView::showComposing(const QString& text,
                                const QList<QInputMethodEvent::Attribute>& attributes) {
    // An input method composes only in a panel that has been shown, and so built: clearing a
    // composition (on every hiding) builds nothing.
    if (header_ != nullptr) {
        header_->showComposing(text, attributes);
    }
}

// Presents the query as a text field with the cursor at its end and nothing selected. For "abc"
// the position is 3, the text before the cursor "abc" and the text after it empty. The composition
// is left out, as Qt expects of surrounding text.
QVariant HistoryView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (header_ == nullptr) {
        return QWidget::inputMethodQuery(query);
    }
    const QString& typed = header_->query();
    switch (query) {
        case Qt::ImCursorRectangle:
        case Qt::ImAnchorRectangle:
            // caretRect() is in the header's coordinates, while the input method asks this view,
            // so the header's position is added.
            return header_->caretRect().translated(header_->pos());
        case Qt::ImFont:
            return style::header();
        case Qt::ImSurroundingText:
        case Qt::ImTextBeforeCursor:
            return typed;
        case Qt::ImTextAfterCursor:
        case Qt::ImCurrentSelection:
            return QString();
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
        case Qt::ImAbsolutePosition:
            return int(typed.size());
        default:
            return QWidget::inputMethodQuery(query);
    }
}

}  // namespace tavelo::views
