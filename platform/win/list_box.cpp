/*
 * Stores the entries as byte strings in a Qt model and lets the view learn of them late. An append
 * only grows the vector; flush() later announces the new entries as one block of rows, run by a
 * zero timer, before a paint, at a key press or by the methods that need valid row indexes. The
 * program's selection calls and edits in place raise `silent` while they work, and the
 * selectionChanged handler then tells the owner nothing.
 */
#include "platform/win/list_box.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "platform/win/display_text.h"
#include "platform/win/window.h"

// The entries as bytes, turned into display text only when the view asks for a row (with uniform
// row sizes it asks for the visible ones); `announced` is how many rows the view knows of.
// Entries given by a source are made by it the first time anyone reads them.
class ListBoxModel : public QAbstractListModel {
public:
    explicit ListBoxModel(QObject *parent) : QAbstractListModel(parent) {}

    std::vector<std::string> bytes;
    // Empty, or one flag per entry: still to be made by `source`.
    std::vector<bool> unmade;
    std::function<std::string(int)> source;
    int announced = 0;
    // True while a timer is due to call flush(), so a run of appends starts one timer and not one
    // per entry.
    bool flushQueued = false;

    // The flag is cleared before the source runs, so a source that reads this same entry gets the
    // empty text instead of recursing. The reference holds only until the vector next changes.
    const std::string &entry(int i)
    {
        if (!unmade.empty() && unmade[i]) {
            unmade[i] = false;
            bytes[i] = source(i);
        }
        return bytes[i];
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : announced; }
    // Without the base's virtual row and column counts: the view asks for every row's index
    // when it lays out a long list.
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override
    {
        return row >= 0 && row < announced && column == 0 && !parent.isValid() ? createIndex(row, 0) : QModelIndex();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= announced)
            return {};
        // Reading a row may have to make its text, which changes the model, hence the cast.
        return toDisplay(const_cast<ListBoxModel *>(this)->entry(index.row()));
    }
    // Announces what was appended since the last call: with 3 rows announced and 5 entries stored,
    // rows 3 to 4 are inserted. A timer still pending after a direct call finds nothing new and
    // returns.
    void flush()
    {
        flushQueued = false;
        int n = static_cast<int>(bytes.size());
        if (n <= announced)
            return;
        beginInsertRows({}, announced, n - 1);
        announced = n;
        endInsertRows();
    }
    void append(std::string text)
    {
        bytes.push_back(std::move(text));
        // `unmade` is either empty or exactly as long as `bytes`; whatever adds or removes an
        // entry must keep it so.
        if (!unmade.empty())
            unmade.push_back(false);
    }
    void insertAt(int i, std::string text)
    {
        // Pending appends go first: the row numbers given to the view must count from what it
        // already knows, and `announced` must equal the number of entries before it is stepped by
        // one.
        flush();
        beginInsertRows({}, i, i);
        bytes.insert(bytes.begin() + i, std::move(text));
        if (!unmade.empty())
            unmade.insert(unmade.begin() + i, false);
        ++announced;
        endInsertRows();
    }
    void replaceAt(int i, std::string text)
    {
        flush();
        bytes[i] = std::move(text);
        // Without this the first read would overwrite the new text with the source's.
        if (!unmade.empty())
            unmade[i] = false;
        QModelIndex at = index(i);
        emit dataChanged(at, at);
    }
    void removeAt(int i)
    {
        flush();
        beginRemoveRows({}, i, i);
        bytes.erase(bytes.begin() + i);
        if (!unmade.empty())
            unmade.erase(unmade.begin() + i);
        --announced;
        endRemoveRows();
    }
    void clear()
    {
        beginResetModel();
        bytes.clear();
        unmade.clear();
        source = nullptr;
        announced = 0;
        endResetModel();
    }
};

ListBox::ListBox(int id, unsigned style, QWidget *parent)
    : QListView(parent), listModel(new ListBoxModel(this)), styleBits(style)
{
    setControlId(this, id);
    setModel(listModel);
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(style & LBS_EXTENDEDSEL ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
    if (style & LBS_MULTICOLUMN) {
        setFlow(QListView::TopToBottom);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        // A vertical scroll bar as a list box has it: only while there are more entries than fit.
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // Qt reports the program's selection changes here as well as the user's; `silent` tells them
    // apart.
    QObject::connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!silent)
            notifyOwner(LBN_SELCHANGE);
    });
}

ListBox::~ListBox() = default;

void ListBox::notifyOwner(int code)
{
    if (Window *w = Window::fromWidget(parentWidget()))
        dispatchNotify(w, controlId(this), code);
}

int ListBox::count() const { return static_cast<int>(listModel->bytes.size()); }

std::string ListBox::text(int index) const
{
    return index >= 0 && index < count() ? listModel->entry(index) : std::string();
}

int ListBox::addString(std::string text)
{
    if (styleBits & LBS_SORT) {
        // Sorted with ASCII letters folded to one case, after the equal entries.
        // A sorted list has every entry made (setContent adds them one by one).
        auto &v = listModel->bytes;
        // upper_bound is a binary search and relies on the entries already being in this order.
        // Letters compare as capitals, so "beta" goes after an existing "Beta", and '_' (95) sorts
        // after 'Z' (90). Bytes compare unsigned, which puts those above 127 after ASCII.
        auto it = std::upper_bound(v.begin(), v.end(), text, [](const std::string &a, const std::string &b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
                return (x >= 'a' && x <= 'z' ? x - 32 : x) < (y >= 'a' && y <= 'z' ? y - 32 : y);
            });
        });
        int i = static_cast<int>(it - v.begin());
        listModel->insertAt(i, std::move(text));
        return i;
    }
    // count() includes the entry at once, although the view has no row for it until the next
    // flush.
    listModel->append(std::move(text));
    queueFlush();
    return count() - 1;
}

void ListBox::queueFlush()
{
    if (!listModel->flushQueued) {
        listModel->flushQueued = true;
        // With the model as the timer's context, the call is dropped if the model is destroyed
        // first.
        QTimer::singleShot(0, listModel, [m = listModel] { m->flush(); });
    }
}

void ListBox::setContent(int n, std::function<std::string(int)> source)
{
    resetContent();
    if (n <= 0)
        return;
    // Sorting compares the texts, so here they are all made at once and the source is not kept.
    if (styleBits & LBS_SORT) {
        for (int i = 0; i < n; ++i)
            addString(source(i));
        return;
    }
    listModel->bytes.resize(n);
    listModel->unmade.assign(n, true);
    listModel->source = std::move(source);
    queueFlush();
}

void ListBox::resetContent()
{
    // A counter rather than a flag, so that nested calls stay silent until the outermost one ends.
    ++silent;
    listModel->clear();
    --silent;
}

int ListBox::insertString(int index, std::string text)
{
    if (index < 0 || index > count())
        index = count();
    ++silent;
    listModel->insertAt(index, std::move(text));
    --silent;
    return index;
}

void ListBox::deleteString(int index)
{
    if (index < 0 || index >= count())
        return;
    // Removing a selected row makes Qt report a selection change, which must not reach the owner.
    ++silent;
    listModel->removeAt(index);
    --silent;
}

void ListBox::setString(int index, std::string text)
{
    // A sorted list is left unchanged, since the new text might belong at another place.
    if (index < 0 || index >= count() || (styleBits & LBS_SORT))
        return;
    ++silent;
    listModel->replaceAt(index, std::move(text));
    --silent;
}

void ListBox::flush() const { listModel->flush(); }

int ListBox::curSel() const
{
    flush();
    QModelIndexList s = selectionModel()->selectedIndexes();
    // With extended selection this is the entry with the caret, whether or not it is selected.
    if (selectionMode() != QAbstractItemView::SingleSelection) {
        QModelIndex c = currentIndex();
        return c.isValid() ? c.row() : -1;
    }
    return s.isEmpty() ? -1 : s.first().row();
}

void ListBox::setCurSel(int index)
{
    // The model gives an invalid index for a row not yet announced, so an entry appended just
    // before could not be selected without this flush.
    flush();
    ++silent;
    if (index < 0 || index >= count()) {
        // Clears the current entry along with the selection, so caretIndex() gives -1 afterwards
        // too.
        selectionModel()->clear();
    } else {
        QModelIndex i = listModel->index(index);
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        showEntry(i);
    }
    --silent;
}

int ListBox::caretIndex() const
{
    flush();
    QModelIndex c = currentIndex();
    return c.isValid() ? c.row() : -1;
}

void ListBox::setCaretIndex(int index)
{
    flush();
    if (index < 0 || index >= count())
        return;
    ++silent;
    QModelIndex i = listModel->index(index);
    // NoUpdate moves the caret and leaves the selected entries as they are.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    showEntry(i);
    --silent;
}

void ListBox::showEntry(const QModelIndex &i)
{
    // A hidden view lays out every entry again to find one (the item pane behind the viewer, at
    // each article read on with ">>"); the view itself scrolls to its current entry when shown.
    if (isVisible())
        scrollTo(i);
}

std::vector<int> ListBox::selectedIndices() const
{
    flush();
    std::vector<int> out;
    for (const QModelIndex &i : selectionModel()->selectedIndexes())
        out.push_back(i.row());
    // Qt lists the selected rows by selection range, not by position.
    std::sort(out.begin(), out.end());
    return out;
}

void ListBox::setSel(bool on, int index)
{
    flush();
    ++silent;
    auto flags = on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
    if (index < 0) {
        // One range covers the whole list, so the view gets a single change however many entries
        // there are. An empty list has no first or last row to build it from.
        if (count() > 0)
            selectionModel()->select(QItemSelection(listModel->index(0), listModel->index(count() - 1)), flags);
    } else if (index < count()) {
        selectionModel()->select(listModel->index(index), flags);
    }
    --silent;
}

void ListBox::setColumnWidth(int width)
{
    // An empty list has no row to measure, so the font height stands in. The width is kept to at
    // least 1 because Qt turns the grid off for an empty size.
    int h = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height();
    setGridSize(QSize(std::max(1, width), h));
}

void ListBox::keyPressEvent(QKeyEvent *e)
{
    // The owner's handlers come first: keyDown() may take any key, then character() gets single
    // characters typed without Alt. Moving keys skip character() and go to the view, and what
    // nobody took is ignored so that it travels on to the parent.
    flush();
    if (keyDown(e->key(), e->modifiers()))
        return;
    QString t = e->text();
    // Backspace may arrive without text; character() still gets it, as character 8.
    if (e->key() == Qt::Key_Backspace && t.isEmpty())
        t = QString(QChar(8));
    bool navigation = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp ||
                      e->key() == Qt::Key_PageDown || e->key() == Qt::Key_Home || e->key() == Qt::Key_End ||
                      e->key() == Qt::Key_Left || e->key() == Qt::Key_Right;
    if (!navigation && t.size() == 1 && !(e->modifiers() & Qt::AltModifier)) {
        if (character(t[0]))
            return;
    }
    // Only the moving keys are the list's own; the rest goes on to the window.
    if (navigation) {
        QListView::keyPressEvent(e);
        return;
    }
    e->ignore();
}

void ListBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The view handles the click first, so the selection is up to date when the owner hears of it.
    // A double click on the empty area below the entries sends nothing.
    QListView::mouseDoubleClickEvent(e);
    if (indexAt(e->position().toPoint()).isValid())
        notifyOwner(LBN_DBLCLK);
}

bool ListBox::viewportEvent(QEvent *e)
{
    // A paint can come before the timer fires; flushing here lets the view know the appended rows
    // before it draws.
    if (e->type() == QEvent::Paint)
        flush();
    return QListView::viewportEvent(e);
}
