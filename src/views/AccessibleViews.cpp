#include "views/AccessibleViews.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QPointer>
#include <QScrollBar>

#include "text/Preview.h"
#include "views/HistoryView.h"
#include "views/ViewTexts.h"

namespace tavelo::views {
namespace {

// A name is read out whole; a text longer than this is no name any more.
constexpr std::size_t kMaxNameBytes = 1000;

// The entry's first line, as the row begins: what a screen reader says for it.
QString rowName(std::string_view entry) {
    const std::string shown = text::preview(entry, kMaxNameBytes);
    const auto lineBreak = shown.find(" \u21b5 ");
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
                return QStringLiteral("Buscar");
            case QAccessible::Description:
                return QString::fromUtf8(kPlaceholder.data(), qsizetype(kPlaceholder.size()));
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
        // The panel takes the keys for the query: it has the focus while the panel has it.
        state.focused = header()->window()->isActiveWindow();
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

class ListAccessible;

// One row of the list, known by its place: what it holds is read from the model when asked.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(ClipList* list, int row) : list_(list), row_(row) {}

    // Valid while the list lives: a row just gone is still told about.
    bool isValid() const override { return !list_.isNull(); }
    bool exists() const { return isValid() && row_ < int(list_->rowCount()); }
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
        if (!exists()) {
            return {};
        }
        switch (kind) {
            case QAccessible::Name:
                return rowName(list_->model().filtered()[std::size_t(row_)]);
            case QAccessible::Description:
            case QAccessible::Accelerator:
                return rowLabel(row_);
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
        const bool selected = exists() && row_ == list_->model().selected();
        state.selected = selected;
        state.focused = selected && list_->window()->isActiveWindow();
        state.invisible = !exists() || !list_->isVisible();
        state.offscreen = !list_->viewport()->rect().intersects(list_->rowRect(std::size_t(row_)));
        return state;
    }

private:
    QPointer<ClipList> list_;  // gone with the list; the item is invalid then
    int row_;
};

// The list: one item per matching entry, made when first asked for and kept (registered with
// the toolkit) while the row exists.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(ClipList* list) : QAccessibleWidget(list, QAccessible::List) {}

    ClipList* list() const { return static_cast<ClipList*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? QStringLiteral("Historial")
                                         : QAccessibleWidget::text(kind);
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
            id = QAccessible::registerAccessibleInterface(new RowAccessible(list(), index));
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

    // Tells what the last rebuild changed: rows gone, rows new, rows that now hold another
    // entry, and the selected row.
    void changed() {
        const int count = childCount();
        std::vector<QString> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(child(i)->text(QAccessible::Name));
        }
        for (int i = int(names_.size()) - 1; i >= count; --i) {
            if (std::size_t(i) < rows_.size() && rows_[std::size_t(i)] != 0) {
                QAccessibleEvent gone(QAccessible::accessibleInterface(rows_[std::size_t(i)]),
                                      QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&gone);
            }
        }
        forgetRows(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            if (std::size_t(i) >= names_.size()) {
                QAccessibleEvent created(child(i), QAccessible::ObjectCreated);
                QAccessible::updateAccessibility(&created);
            } else if (names_[std::size_t(i)] != names[std::size_t(i)]) {
                QAccessibleEvent renamed(child(i), QAccessible::NameChanged);
                QAccessible::updateAccessibility(&renamed);
            }
        }
        const std::int64_t selected = list()->model().selected();
        if ((selected != selected_ || names != names_) && selected >= 0 && selected < count) {
            QAccessibleEvent selection(child(int(selected)), QAccessible::Selection);
            QAccessible::updateAccessibility(&selection);
            if (list()->window()->isActiveWindow()) {
                focusSelected();
            }
        }
        names_ = std::move(names);
        selected_ = selected;
    }

    void focusSelected() {
        if (QAccessibleInterface* row = focusChild()) {
            QAccessibleEvent focus(row, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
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

    mutable std::vector<QAccessible::Id> rows_;
    std::vector<QString> names_;
    std::int64_t selected_ = -1;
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
    return nullptr;
}

void claimAccessibleInterface(QWidget& widget) {
    // None is made while accessibility is off; one made later is the views' own.
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
    if (made != nullptr && dynamic_cast<QueryAccessible*>(made) == nullptr &&
        dynamic_cast<ListAccessible*>(made) == nullptr) {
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
    if (!QAccessible::isActive() || !list.isVisible()) {
        return;
    }
    if (auto* accessible =
            dynamic_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(&list))) {
        accessible->focusSelected();
    }
}

}  // namespace tavelo::views
