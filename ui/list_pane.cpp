/*
 * A list box that adapts tabbed text to its columns, reports editing keys to its owner and finds
 * entries as the user types. Tabs are either expanded when an entry goes in or, once stops are
 * set, kept and placed by a delegate at drawing time. Typed characters build a search text that is
 * matched from the selection onwards, and a match moves the selection. Text measuring for columns
 * keeps its font metrics between calls.
 */
#include "ui/list_pane.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include "core/text.h"
#include "platform/win/dialog.h"
#include "platform/win/display_text.h"
#include "platform/win/window.h"

namespace {

// Draws an entry with its tabs going to the pane's stops, as a list box with set tab stops does.
class TabStopDelegate : public QStyledItemDelegate {
public:
    TabStopDelegate(std::vector<int> dialogUnits, QObject *parent)
        : QStyledItemDelegate(parent), units(std::move(dialogUnits))
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        QString text = o.text;
        // With the text emptied, the style draws just the background, selection and focus; the
        // text follows piece by piece below.
        o.text.clear();
        const QWidget *w = o.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w);
        p->save();
        p->setFont(o.font);
        p->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        QFontMetrics m(o.font);
        int base = dialogBaseUnits(o.font).x;
        int x = 0;
        const QStringList parts = text.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // Every tab moves on to a stop, even between two empty parts, so adjacent tabs skip
            // columns.
            if (i > 0)
                x = nextStop(x, base);
            if (x >= r.width())
                break;
            p->drawText(QRect(r.left() + x, r.top(), r.width() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        parts[i]);
            x += m.horizontalAdvance(parts[i]);
        }
        p->restore();
    }

private:
    // The first stop right of x, in pixels from the text's left edge.
    int nextStop(int x, int base) const
    {
        // The stops must be in ascending order. Past the last one they go on every 32 units: after
        // stops 40 and 100 come 132, 164 and so on. A stop exactly at x does not count, so a tab
        // always moves the text on.
        int last = 0;
        for (int u : units) {
            int at = mulDivUnits(u, base, 4);
            if (at > x)
                return at;
            last = u;
        }
        int unitsAt = last + 32;
        while (mulDivUnits(unitsAt, base, 4) <= x)
            unitsAt += 32;
        return mulDivUnits(unitsAt, base, 4);
    }

    std::vector<int> units;
};

} // namespace

ListPane::ListPane(int id, const std::string &title, int cols, bool extended, bool sorted, bool tabs,
                   QWidget *parent)
    : ListBox(id, (sorted ? LBS_SORT : 0u) | (extended ? LBS_EXTENDEDSEL : 0u) | (cols > 1 ? LBS_MULTICOLUMN : 0u),
              parent),
      columns(std::max(1, cols)), tabStops(tabs)
{
    setAccessibleName(toDisplay(title));
    setFrameStyle(QFrame::Box | QFrame::Plain);
}

// Call this before adding entries: those added earlier to a tab-expanding pane have already lost
// their tabs, and the new stops cannot line them up.
void ListPane::setTabStops(std::vector<int> dialogUnits)
{
    stops = std::move(dialogUnits);
    setItemDelegate(new TabStopDelegate(stops, this));
}

int ListPane::addString(std::string text)
{
    if (tabStops && stops.empty() && text.find('\t') != std::string::npos)
        text = expandTabs(text);
    return ListBox::addString(std::move(text));
}

int ListPane::insertString(int index, std::string text)
{
    if (tabStops && stops.empty() && text.find('\t') != std::string::npos)
        text = expandTabs(text);
    return ListBox::insertString(index, std::move(text));
}

void ListPane::setContent(int n, std::function<std::string(int)> source)
{
    // The source is wrapped, so the tabs are expanded whenever a line is asked for, not here.
    // Whether to wrap is decided now, by the stops set at this moment.
    if (tabStops && stops.empty())
        source = [source = std::move(source)](int i) {
            std::string text = source(i);
            return text.find('\t') != std::string::npos ? expandTabs(text) : text;
        };
    ListBox::setContent(n, std::move(source));
}

void ListPane::setString(int index, std::string text)
{
    if (tabStops && stops.empty() && text.find('\t') != std::string::npos)
        text = expandTabs(text);
    ListBox::setString(index, std::move(text));
}

void ListPane::setSelection(int index)
{
    if (!(style() & LBS_EXTENDEDSEL)) {
        setCurSel(index);
        return;
    }
    if (count() == 0)
        return;
    // Index -1 stands for all entries: the old selection is cleared first, so that one entry
    // remains selected. The caret moves too, because selection() reports the caret's entry in an
    // extended pane.
    setSel(false, -1);
    setCaretIndex(index);
    setSel(true, index);
}

int ListPane::selection() const { return curSel(); }

std::string ListPane::fitText(const std::string &text, int columnWidth) const
{
    // The metrics and the base unit (52 letters measured) are kept while the font stays.
    const QFont f = font();
    // Measured again only when the pane's font differs from the one last used; the metrics, base
    // unit and letter widths must change together.
    if (!metrics || baseFont != f) {
        baseFont = f;
        metrics = std::make_unique<QFontMetrics>(f);
        baseX = dialogBaseUnits(f).x;
        for (int c = 0; c < 128; ++c)
            charAdvance[c] = metrics->horizontalAdvance(QChar(c));
    }
    const QFontMetrics &m = *metrics;
    // The limit leaves 4 dialog units free at the column's end: a width of 84 with a base unit of
    // 8 gives (84 - 4) * 8 / 4 = 160 pixels, and the text must stay below that.
    int limit = (columnWidth - 4) * baseX / 4;
    // Shaping every line of a long list costs far more than reading it: an ASCII text whose
    // letters add up well inside the column (a pixel a letter to spare for kerning) fits.
    int sum = 0;
    bool ascii = true;
    for (unsigned char c : text) {
        if (c >= 128) {
            ascii = false;
            break;
        }
        sum += charAdvance[c] + 1;
    }
    if (ascii && sum < limit)
        return text;
    QString s = toDisplay(text);
    if (m.horizontalAdvance(s) < limit)
        return text;
    // The longest front part narrower than the limit: widths grow with the length.
    int fits = 0, over = static_cast<int>(s.size());
    // A binary search: the first `over` characters are known to be too wide, the first `fits` to
    // be narrow enough, or `fits` is still 0. With six letters of 10 pixels and a limit of 35, it
    // tries 3 (fits), then 4 (too wide), and keeps 3. If not even one character fits, the result
    // is empty.
    while (over - fits > 1) {
        int mid = (fits + over) / 2;
        if (m.horizontalAdvance(s.left(mid)) < limit)
            fits = mid;
        else
            over = mid;
    }
    return fromDisplay(s.left(fits));
}

void ListPane::notifyOwner(int code)
{
    // A pane whose parent belongs to no Window drops the notification.
    if (Window *w = Window::fromWidget(parentWidget()))
        dispatchNotify(w, controlId(this), code);
}

bool ListPane::keyDown(int key, Qt::KeyboardModifiers)
{
    switch (key) {
    case Qt::Key_Return:
    // Enter is reported as a double click, so the owner handles both in one place.
    case Qt::Key_Enter: notifyOwner(LBN_DBLCLK); return true;
    case Qt::Key_Delete: notifyOwner(PN_DELETE); return true;
    case Qt::Key_Insert: notifyOwner(PN_INSERT); return true;
    case Qt::Key_Escape: notifyOwner(PN_ESCAPE); return true;
    default: return false;
    }
}

bool ListPane::character(QChar ch)
{
    ushort c = ch.unicode();
    if (c >= 32 && c != 127) {
        if (newSearch)
            search.clear();
        newSearch = false;
        search = cutText(search + fromDisplay(QString(ch)));
        // The search starts at the selected entry itself, so an entry found by "a" stays selected
        // if it also matches "ab". After a miss the next letter starts a new search text.
        if (!searchFrom(std::max(0, selection()))) {
            QApplication::beep();
            newSearch = true;
        }
        return true;
    }
    if (c == 14) {  // Ctrl+N: the next entry with the same text
        if (!searchFrom(selection() + 1))
            QApplication::beep();
        // The search text stays, so Ctrl+N can be repeated; the next typed letter replaces it.
        newSearch = true;
        return true;
    }
    // Any other control character ends the current search text and is left to the caller.
    newSearch = true;
    return false;
}

bool ListPane::searchFrom(int start)
{
    int n = count();
    if (n == 0)
        return false;
    std::string wanted = lowerCase(search);
    for (int k = 0; k < n; ++k) {
        // Wraps round the end and tries each entry once: 5 entries from 3 give 3, 4, 0, 1, 2. A
        // start equal to the count, as after the last entry, becomes 0. The match ignores case and
        // may lie anywhere in the entry.
        int i = (start + k) % n;
        if (lowerCase(text(i)).find(wanted) != std::string::npos) {
            setSelection(i);
            return true;
        }
    }
    return false;
}

void ListPane::resizeEvent(QResizeEvent *e)
{
    ListBox::resizeEvent(e);
    if (columns > 1 && e->size().width() != 0) {
        // The selection is read before the column width changes and set again afterwards. A
        // viewport 301 pixels wide gives two columns of 150.
        int keep = selection();
        setColumnWidth(viewport()->width() / columns);
        if (keep >= 0)
            setSelection(keep);
    }
}
