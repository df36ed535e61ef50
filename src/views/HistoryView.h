// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTextLayout>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "history/ClipboardStore.h"
#include "popup/PopupModel.h"

namespace tavelo::views {

class ClipRow;

// The search header: a magnifying glass, the query or the placeholder, and the match count.
class HeaderBar : public QWidget {
public:
    static constexpr int kPadding = 12;
    static constexpr int kSpacing = 8;  // between the glass, the query and the count
    explicit HeaderBar(QWidget* parent);
    void show(const std::string& query, std::int64_t count);
    QSize sizeHint() const override;
    // The query as typed (empty while the placeholder shows).
    const QString& query() const { return typed_; }

    // What an input method is composing, shown after the query in the formats it asks for
    // (underlined where it names none); empty when it composes nothing.
    void showComposing(const QString& text, const QList<QInputMethodEvent::Attribute>& attributes);
    const QString& composing() const { return composing_; }
    // The caret: at the query's end, or where the input method puts it in what it composes.
    QRect caretRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect queryRect() const;
    // Lays out the query and what is composed on one line; returns where the line starts, so
    // that the caret stays in view when it is longer than the room.
    QPointF layOutQuery(QTextLayout& layout) const;
    int caretPosition() const { return int(typed_.size()) + composingCaret_; }

    QString typed_;
    QString query_;
    bool placeholder_ = true;
    QString count_;
    QString composing_;
    QList<QTextLayout::FormatRange> composingFormats_;
    int composingCaret_ = 0;
    bool composingCaretShown_ = false;
};

// The text shown in the list's place while nothing matches ("Sin elementos"); a screen reader
// gets to it as the focus.
class EmptyText : public QLabel {
public:
    explicit EmptyText(QWidget* parent);
};

// The list of matching entries. Rows are painted only where they are visible, from the model's
// current list; a click on a row reports the row's full text.
class ClipList : public QAbstractScrollArea {
public:
    static constexpr int kRowSpacing = 2;
    static constexpr int kPadding = 6;

    ClipList(std::shared_ptr<PopupModel> model, std::function<void(const std::string&)> onPick,
             QWidget* parent);

    // Takes the new row count; scrolls the newly selected row into view by the least distance,
    // unless the list has just appeared.
    void rebuild(std::size_t rowCount, bool justAppeared);

    int rowTop(std::int64_t row) const;
    std::size_t rowCount() const { return rowCount_; }
    // Where the row is in the viewport, scrolled as it is now.
    QRect rowRect(std::size_t row) const;
    const PopupModel& model() const { return *model_; }
    // The text shown in the list's place while it lists nothing.
    void setEmptyText(QWidget* text) { emptyText_ = text; }
    QWidget* emptyText() const { return emptyText_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<std::size_t> rowAt(QPoint viewportPoint) const;
    void updateScrollRange();
    // The row's preview, laid out once for the history as it is and the list's width.
    const QTextLayout& preview(const ClipRow& row, std::string_view text, int rowWidth);

    std::shared_ptr<PopupModel> model_;
    std::function<void(const std::string&)> onPick_;
    std::size_t rowCount_ = 0;
    std::int64_t lastSelected_ = 0;
    std::optional<std::size_t> pressedRow_;
    QWidget* emptyText_ = nullptr;
    // The previews of the rows painted: a typed letter or a moved selection repaints the rows
    // without laying out their texts again.
    std::unordered_map<const char*, std::unique_ptr<QTextLayout>> previews_;
    std::uint64_t previewsRevision_ = 0;
    int previewsRowWidth_ = 0;
    QFont previewsFont_;
};

// The panel's whole content, 290 × 350: header, list (or "Sin elementos"), key hints. Rebuilt
// after every change of the history, the query or the selection while it is shown, and by
// whoever shows it; it never writes to either.
class HistoryView : public QWidget {
public:
    static constexpr QSize kContentSize{290, 350};

    HistoryView(std::shared_ptr<ClipboardStore> store, std::shared_ptr<PopupModel> model,
                std::function<void(const std::string&)> onPick, QWidget* parent = nullptr);

    ClipList& list();
    const HeaderBar& header() const { return *header_; }
    bool showsEmptyText() const;
    // Where the list (or the text in its place) begins.
    QPoint listTopLeft() const;

    // Brings the content up to date at once; call before showing it.
    void rebuild();

    // What an input method composes, shown in the query; the panel's window, which has the
    // keyboard, hands it on, and asks here what the input method asks it.
    void showComposing(const QString& text, const QList<QInputMethodEvent::Attribute>& attributes);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    void ensureBuilt();
    void scheduleRebuild();

    std::shared_ptr<ClipboardStore> store_;
    std::shared_ptr<PopupModel> model_;
    std::function<void(const std::string&)> onPick_;
    HeaderBar* header_ = nullptr;
    ClipList* list_ = nullptr;
    EmptyText* emptyText_ = nullptr;
    ChangeNotifier::Subscription storeSubscription_;
    ChangeNotifier::Subscription modelSubscription_;
    bool rebuildPending_ = false;
};

}  // namespace tavelo::views
