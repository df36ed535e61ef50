// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/AccessibleViews.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QPointer>
#include <QScrollBar>

#include "text/Preview.h"
#include "views/HistoryView.h"
#include "wording/Texts.h"

namespace tavelo::views {
namespace {

// A name is read out whole; a text longer than this is no name any more.
constexpr std::size_t kMaxNameBytes = 1000;

// The entry's first line, as the row begins: what a screen reader says for it.
QString rowName(std::string_view entry) {
    const std::string shown = text::preview(entry, kMaxNameBytes);
    const auto lineBreak = shown.find(" ↵ ");
    return QString::fromStdString(shown.substr(0, lineBreak));
}

// The search field: its text is the query, the caret at its end, where typing happens.
class QueryAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit QueryAccessible(HeaderBar* header)
        : QAccessibleWidget(header, QAccessible::EditableText) {}

    HeaderBar* header() const { return static_cast<HeaderBar*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return wording::searchName();
            case QAccessible::Description:
                return wording::placeholder();
            case QAccessible::Value:
                return header()->query();
            default:
                return QAccessibleWidget::text(kind);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.focusable = true;
        // The panel takes the keys for the query whenever it has the keyboard. Said always:
        // Qt tells of no change here, and a screen reader keeps the state it first read, so one
        // read before the window was active would keep it off the query for good.
        state.focused = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString query = header()->query();
        if (end < 0 || end > query.size()) {
            end = int(query.size());
        }
        return query.mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return int(header()->query().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = *end = 0;
        return {};
    }
};

// "Sin elementos": a text that takes the focus while it is shown, so that a screen reader
// that follows only what can be focused still goes there.
class EmptyTextAccessible : public QAccessibleWidget {
public:
    explicit EmptyTextAccessible(EmptyText* text)
        : QAccessibleWidget(text, QAccessible::StaticText) {}
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? static_cast<EmptyText*>(widget())->text()
                                         : QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = true;
        state.focused = widget()->isVisible() && widget()->window()->isActiveWindow();
        return state;
    }
};

// While nothing is listed, the text in the list's place ("Sin elementos") has the focus.
void focusEmptyText(const ClipList& list) {
    if (list.emptyText() != nullptr) {
        QAccessibleEvent focus(list.emptyText(), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Before Qt 6.8 there are no announcements, and its bridge sends a changed description
// without the text, which a screen reader then cannot speak. A notice that appears is spoken:
// one of a pixel, painting nothing, shown until the list next changes.
class Notice : public QWidget {
public:
    explicit Notice(QWidget* window) : QWidget(window) {
        setGeometry(0, 0, 1, 1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QString message;
};

class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(Notice* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? static_cast<Notice*>(widget())->message
                                         : QAccessibleWidget::text(kind);
    }
};

Notice* noticeOf(const QWidget& inWindow) {
    for (QObject* child : inWindow.window()->children()) {
        if (auto* notice = dynamic_cast<Notice*>(child)) {
            return notice;
        }
    }
    return nullptr;
}
#endif

// Says `message` to a screen reader, once.
void announce(QWidget& source, const QString& message) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(&source, message);
    QAccessible::updateAccessibility(&announcement);
#else
    Notice* notice = noticeOf(source);
    if (notice == nullptr) {
        notice = new Notice(source.window());
    }
    notice->hide();
    notice->message = message;
    notice->show();
#endif
}

void endAnnouncement(const QWidget& source) {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (Notice* notice = noticeOf(source)) {
        notice->hide();
    }
#else
    Q_UNUSED(source);
#endif
}

// One row of the list as it showed one entry: when the row comes to show another entry, a new
// row takes its place, so that a screen reader hears the new entry as a new focus.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(ClipList* list, int row, QString name)
        : list_(list), row_(row), name_(std::move(name)) {}

    // Valid while the list lives: a row just replaced is still told about.
    bool isValid() const override { return !list_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_->window()->windowHandle(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return name_;
            case QAccessible::Description:
            case QAccessible::Accelerator:
                return wording::rowLabel(row_);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QRect row = list_->rowRect(std::size_t(row_));
        return QRect(list_->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        state.focusable = true;
        if (replaced_) {
            return state;
        }
        const bool selected = row_ == list_->model().selected();
        state.selected = selected;
        state.focused = selected && list_->window()->isActiveWindow();
        state.invisible = !list_->isVisible();
        state.offscreen = !list_->viewport()->rect().intersects(list_->rowRect(std::size_t(row_)));
        return state;
    }

    const QString& name() const { return name_; }
    void replace() { replaced_ = true; }

private:
    QPointer<ClipList> list_;  // gone with the list; the item is invalid then
    int row_;
    QString name_;
    bool replaced_ = false;
};

// The list: one item per matching entry, made when first asked for and kept (registered with
// Qt) while the row shows the same entry.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(ClipList* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~ListAccessible() override {
        forgetRows(0);
        forgetReplaced();
    }

    ClipList* list() const { return static_cast<ClipList*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? wording::listName() : QAccessibleWidget::text(kind);
    }
    int childCount() const override { return int(list()->rowCount()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        if (std::size_t(index) >= rows_.size()) {
            rows_.resize(std::size_t(index) + 1, 0);
        }
        auto& id = rows_[std::size_t(index)];
        if (id == 0) {
            id = QAccessible::registerAccessibleInterface(new RowAccessible(
                list(), index, rowName(list()->model().filtered()[std::size_t(index)])));
        }
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i] != 0 && QAccessible::accessibleInterface(rows_[i]) == child) {
                return int(i);
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (child(i)->rect().contains(x, y)) {
                return child(i);
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return child(int(list()->model().selected()));
    }

    // Tells what the last rebuild changed: an entry removed, rows gone, rows new or showing
    // another entry, and the selected row.
    void changed() {
        forgetReplaced();
        endAnnouncement(*list());
        const auto entries = list()->model().filtered();
        const int count = int(entries.size());
        std::vector<QString> names;
        for (const auto entry : entries) {
            names.push_back(rowName(entry));
        }
        const std::size_t historySize = list()->model().store().items().size();
        // Only a removal makes the history shorter: the entry removed was the selected one. It
        // is named: a screen reader may say the entry selected now first.
        if (historySize < historySize_ && selected_ >= 0 &&
            std::size_t(selected_) < names_.size()) {
            announce(*list(), wording::removalTold(names_[std::size_t(selected_)]));
        }
        historySize_ = historySize;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Orca 48 does not read the list again when it narrows or widens under the selected
        // entry: its new size is told. (Orca 43, beside Qt 6.4 in Debian 12, reads the list
        // again by itself.) A list that comes back after showing nothing is read whole anyway.
        const std::string& query = list()->model().query();
        if (query != query_ && count > 0 && !names_.empty() &&
            std::size_t(count) != names_.size() && list()->window()->isActiveWindow()) {
            announce(*list(), wording::matchesTold(count));
        }
        query_ = query;
#endif
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i] == 0) {
                continue;
            }
            auto* row = static_cast<RowAccessible*>(QAccessible::accessibleInterface(rows_[i]));
            if (int(i) >= count || row->name() != names[i]) {
                QAccessibleEvent gone(row, QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&gone);
                // Kept until the next change: a screen reader may still ask about the row it
                // has just been told of.
                row->replace();
                replaced_.push_back(rows_[i]);
                rows_[i] = 0;
            }
        }
        if (rows_.size() > std::size_t(count)) {
            rows_.resize(std::size_t(count));
        }
        for (int i = 0; i < count; ++i) {
            if (std::size_t(i) >= names_.size() ||
                names_[std::size_t(i)] != names[std::size_t(i)]) {
                QAccessibleEvent created(child(i), QAccessible::ObjectCreated);
                QAccessible::updateAccessibility(&created);
            }
        }
        const std::int64_t selected = list()->model().selected();
        const bool active = list()->window()->isActiveWindow();
        if ((selected != selected_ || names != names_) && selected >= 0 && selected < count) {
            QAccessibleEvent selection(child(int(selected)), QAccessible::Selection);
            QAccessible::updateAccessibility(&selection);
            if (active) {
                focusSelected();
            }
        } else if (count == 0 && !names_.empty() && active) {
            focusEmptyText(*list());
        }
        names_ = std::move(names);
        selected_ = selected;
    }

    void focusSelected() {
        if (QAccessibleInterface* row = focusChild()) {
            QAccessibleEvent focus(row, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        } else {
            focusEmptyText(*list());
        }
    }

private:
    // Lets go of the items from `first` on.
    void forgetRows(std::size_t first) {
        for (std::size_t i = first; i < rows_.size(); ++i) {
            if (rows_[i] != 0) {
                QAccessible::deleteAccessibleInterface(rows_[i]);
            }
        }
        if (rows_.size() > first) {
            rows_.resize(first);
        }
    }
    void forgetReplaced() {
        for (const auto id : replaced_) {
            QAccessible::deleteAccessibleInterface(id);
        }
        replaced_.clear();
    }

    mutable std::vector<QAccessible::Id> rows_;
    std::vector<QAccessible::Id> replaced_;
    std::vector<QString> names_;
    std::int64_t selected_ = -1;
    std::size_t historySize_ = 0;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    std::string query_;
#endif
};

}  // namespace

QAccessibleInterface* accessibleInterface(QObject* object) {
    // The dividers are lines, not frames (which a screen reader takes for windows).
    if (object->metaObject() == &QFrame::staticMetaObject &&
        static_cast<QFrame*>(object)->frameShape() == QFrame::HLine) {
        return new QAccessibleWidget(static_cast<QFrame*>(object), QAccessible::Separator);
    }
    if (auto* header = dynamic_cast<HeaderBar*>(object)) {
        return new QueryAccessible(header);
    }
    if (auto* list = dynamic_cast<ClipList*>(object)) {
        return new ListAccessible(list);
    }
    if (auto* text = dynamic_cast<EmptyText*>(object)) {
        return new EmptyTextAccessible(text);
    }
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (auto* notice = dynamic_cast<Notice*>(object)) {
        return new NoticeAccessible(notice);
    }
#endif
    return nullptr;
}

void claimAccessibleInterface(QWidget& widget) {
    // None is made while accessibility is off; one made later is the views' own.
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
    if (made != nullptr && dynamic_cast<QueryAccessible*>(made) == nullptr &&
        dynamic_cast<ListAccessible*>(made) == nullptr &&
        dynamic_cast<EmptyTextAccessible*>(made) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void queryChanged(HeaderBar& header, const QString& before) {
    if (!QAccessible::isActive()) {
        return;
    }
    const QString after = header.query();
    // Told as what went and what came at the first difference, as a typed key or a deletion
    // reads.
    int common = 0;
    while (common < before.size() && common < after.size() && before[common] == after[common]) {
        ++common;
    }
    if (common < before.size()) {
        QAccessibleTextRemoveEvent removed(&header, common, before.mid(common));
        QAccessible::updateAccessibility(&removed);
    }
    if (common < after.size()) {
        QAccessibleTextInsertEvent inserted(&header, common, after.mid(common));
        QAccessible::updateAccessibility(&inserted);
    }
    QAccessibleTextCursorEvent caret(&header, int(after.size()));
    QAccessible::updateAccessibility(&caret);
}

void listChanged(ClipList& list) {
    if (!QAccessible::isActive()) {
        return;
    }
    if (auto* accessible =
            dynamic_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(&list))) {
        accessible->changed();
    }
}

void selectionFocused(ClipList& list) {
    if (!QAccessible::isActive() || !list.window()->isVisible()) {
        return;
    }
    if (auto* accessible =
            dynamic_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(&list))) {
        accessible->focusSelected();
    }
}

}  // namespace tavelo::views
