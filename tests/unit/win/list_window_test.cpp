// The parts of the list windows measured inside one process: the button bar's rows, the panes'
// split, the viewer's column under a pointer and its clipboard text, and fitting a text into a
// column of a pane.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <string>

#include "ui/article_viewer.h"
#include "ui/child_window.h"
#include "platform/win/display_text.h"
#include "ui/list_pane.h"
#include "ui/list_window.h"
#include "qt_environment.h"

namespace {

class TestFrame : public MdiFrame {
public:
    TestFrame() : MdiFrame("Layout frame", "News_menu", "accelerators_1", 6) {}
};

// The window's client area is the given size: the sub-window around it grows by its frame.
void resizeClient(ChildWindow &w, int width, int height)
{
    w.show(SW_SHOWNORMAL);
    QCoreApplication::processEvents();
    QSize frameExtra = w.widget()->size() - w.client()->size();
    w.widget()->resize(QSize(width, height) + frameExtra);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.client()->size(), QSize(width, height));
}

TEST(ChildWindowLayout, ButtonRowsFillFromTheBottom)
{
    TestFrame frame;
    frame.show(SW_SHOWNORMAL);
    initListMetrics();
    const ListMetrics &m = listMetrics;
    struct Case {
        int width, buttons, perRow, rows, lastRow;
    };
    const Case cases[] = {
        {3 * m.buttonWidth, 10, 3, 4, 1},         // three a row, the last row holds one
        {m.buttonWidth / 2, 3, 1, 3, 1},          // narrower than one button: one a row
        {10 * m.buttonWidth + 5, 10, 10, 1, 10},
        {4 * m.buttonWidth - 1, 4, 3, 2, 1},      // one pixel short of four
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " px, " << c.buttons << " buttons");
        ChildWindow w(&frame, "Layout");
        for (int i = 0; i < c.buttons; ++i)
            w.addButton(300 + i, "B" + std::to_string(i));
        const int height = 300;
        resizeClient(w, c.width, height);
        const auto &b = w.buttons();
        const int perRow = c.perRow;
        for (int i = 0; i < c.buttons; ++i) {
            QRect g = b[i]->geometry();
            EXPECT_EQ(g.x(), (i % perRow) * m.buttonWidth) << "button " << i;
            EXPECT_EQ(g.y(), height - (c.rows - i / perRow) * m.buttonHeight) << "button " << i;
            EXPECT_EQ(g.size(), QSize(m.buttonWidth, m.buttonHeight));
        }
        int inLastRow = 0;
        for (auto *button : b)
            inLastRow += button->geometry().y() == height - m.buttonHeight;
        EXPECT_EQ(inLastRow, c.lastRow);
        EXPECT_EQ(b.front()->geometry().y(), height - c.rows * m.buttonHeight);
    }
}

TEST(ListWindowLayout, PanesSplitThreeToFiveAboveTheButtons)
{
    TestFrame frame;
    frame.show(SW_SHOWNORMAL);
    ListWindow w(&frame, "Lists");
    const ListMetrics &m = listMetrics;
    const int width = 4 * m.buttonWidth + 10, height = 400;
    resizeClient(w, width, height);
    int avail = height - m.buttonHeight - m.titleHeight;  // the four buttons fit in one row
    int a = avail * 3 / 8;
    EXPECT_EQ(w.groupPane->geometry(), QRect(-1, m.titleHeight, width + 2, a - 2));
    EXPECT_EQ(w.itemPane->geometry(), QRect(-1, m.titleHeight + a, width + 2, avail - a - 2));
    EXPECT_EQ(w.viewer->geometry(), QRect(-1, m.titleHeight, width + 2, avail));
}

// Lines of the viewer's text as the loaders hand them over.
void fill(Article &a, const std::vector<std::string> &lines)
{
    clearArticle(a);
    for (const auto &l : lines)
        addArticleLine(a, l);
}

TEST(ArticleViewer, ColumnUnderAPointer)
{
    Article a;
    fill(a, {"abcdef", ""});
    ArticleViewer v;
    v.setArticle(a);
    QFontMetricsF fm(v.displayFont());
    int ab = static_cast<int>(fm.horizontalAdvance("ab"));
    struct Case {
        int line, x, column;
    };
    const Case cases[] = {
        {0, -5, 0},         // left of the text
        {0, 0, 0},
        {0, 1, 1},          // the first pixel of the first character already reaches past column 0
        {0, ab, 2},         // exactly after "ab"
        {0, 10000, 6},      // right of the line: its length
        {1, 50, 0},         // an empty line
        {2, 50, 0},         // no such line
        {-1, 50, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(v.columnAt(c.line, c.x), c.column) << "line " << c.line << " x " << c.x;
}

TEST(ArticleViewer, ClipboardTextIsCutAtALineBoundary)
{
    Article a;
    std::vector<std::string> lines(2000, std::string(98, 'x'));  // 100 bytes a line with CR LF
    fill(a, lines);
    ArticleViewer v;
    v.setArticle(a);
    v.selectRange(0, 0, 98, 1999);
    v.copySelection();
    QString text = QGuiApplication::clipboard()->text();
    // 652 lines are 65200 bytes; one more would reach the limit of 65280.
    EXPECT_EQ(text.size(), 65200);
    EXPECT_TRUE(text.endsWith("x\r\n"));

    // Reversed ends, columns past the line's end and a line index past the last are clamped.
    fill(a, {"one", "two", "three"});
    v.setArticle(a);
    v.selectRange(40, 7, 1, 0);
    v.copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ne\r\ntwo\r\nthree\r\n");

    // Columns count characters: Windows-1252 bytes and UTF-8 sequences alike.
    fill(a, {"Gr\xfc\xdf" "e", "caf\xc3\xa9 ok"});
    v.setArticle(a);
    v.selectRange(2, 0, 4, 1);
    v.copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("\xc3\xbc\xc3\x9f" "e\r\ncaf\xc3\xa9\r\n"));

    // Nothing shown: nothing copied.
    QGuiApplication::clipboard()->setText("kept");
    ArticleViewer empty;
    empty.selectRange(0, 0, 3, 0);
    empty.copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

// What the viewer's window holds on screen now (not a fresh rendering of it).
QImage onScreen(QWidget *w)
{
    QApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(w->window()->winId()).toImage();
}

TEST(ArticleViewer, ANewTextLeavesNothingOfTheOldOneOnScreen)
{
    // A new text repaints only what it and the one before cover: whatever the old one drew
    // (long lines, many lines, a selection, a scrolled position) must be gone all the same.
    std::vector<std::string> many(60, std::string(150, 'W'));
    struct Case {
        const char *what;
        std::vector<std::string> before, after;
        bool select, scroll;
    };
    const Case cases[] = {
        {"long to short", many, {"short", "text"}, false, false},
        {"selected long to short", many, {"x"}, true, false},
        {"scrolled long to short", many, {"short"}, false, true},
        {"short to long", {"a"}, many, false, false},
        {"text to nothing", many, {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Article a;
        ArticleViewer v;
        v.resize(500, 300);
        v.show();
        fill(a, c.before);
        v.setArticle(a);
        if (c.select)
            v.selectRange(3, 1, 40, 5);
        if (c.scroll)
            v.verticalScrollBar()->setValue(4);
        onScreen(&v);
        fill(a, c.after);
        if (c.after.empty())
            v.clearText();
        else
            v.setArticle(a);
        QImage shown = onScreen(&v);
        ASSERT_FALSE(shown.isNull());
        v.viewport()->repaint();
        EXPECT_EQ(shown, onScreen(&v));
    }
}

TEST(ListPane, FitTextKeepsTheFrontThatFits)
{
    ListPane pane(202, "Items", 1, true, false, true);
    QFontMetrics m(pane.font());
    int base = (m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    std::string longText(200, 'w');
    for (int units : {20, 60, 200}) {
        SCOPED_TRACE(units);
        int limit = (units - 4) * base / 4;
        std::string fitted = pane.fitText(longText, units);
        ASSERT_LT(fitted.size(), longText.size());
        EXPECT_LT(m.horizontalAdvance(QString::fromStdString(fitted)), limit);
        EXPECT_GE(m.horizontalAdvance(QString::fromStdString(fitted + "w")), limit);
    }
    EXPECT_EQ(pane.fitText("ok", 200), "ok");
    EXPECT_EQ(pane.fitText("", 20), "");
}

// The cut against the plain definition (the longest front part, letter by letter, narrower than
// the column) for texts near the column widths: kerning pairs, accented letters, a long word.
TEST(ListPane, FitTextMatchesTheMeasuredCut)
{
    ListPane pane(202, "Items", 1, true, false, true);
    QFontMetrics m(pane.font());
    int base = (m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const std::string texts[] = {
        "AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV To Ty Yo LT",
        "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xE2\x82\xAC 12,50 \xC3\xBC" "ber \xC3\x9Fo",
        "Caf\xE9 in Windows-1252 \xBB quoted \xAB",
        "bob@somewhere.example.org (Robert Q. Longname-Smith)",
        "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii",
    };
    for (const std::string &text : texts) {
        const QString shown = toDisplay(text);
        for (int units = 12; units <= 200; units += 4) {
            SCOPED_TRACE(text + " in " + std::to_string(units));
            int limit = (units - 4) * base / 4;
            int n = static_cast<int>(shown.size());
            while (n > 0 && m.horizontalAdvance(shown.left(n)) >= limit)
                --n;
            std::string want = n == shown.size() ? text : fromDisplay(shown.left(n));
            EXPECT_EQ(pane.fitText(text, units), want);
        }
    }
}

TEST(ListPane, SortedPaneOrdersWithoutCase)
{
    ListPane pane(201, "Groups", 2, false, true, false);
    for (const char *t : {"news.answers", "Alt.test", "comp.lang.c", "alt.binaries", "Comp.lang.c"})
        pane.addString(t);
    std::vector<std::string> got;
    for (int i = 0; i < pane.count(); ++i)
        got.push_back(pane.text(i));
    // Equal names keep the order they came in.
    EXPECT_EQ(got, (std::vector<std::string>{"alt.binaries", "Alt.test", "comp.lang.c", "Comp.lang.c", "news.answers"}));
}

// The leftmost dark pixel of the row band from x onwards, or -1.
int firstInk(const QImage &image, int top, int bottom, int x)
{
    for (; x < image.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return x;
    return -1;
}

// The rightmost dark pixel of the row band left of x, or -1.
int lastInk(const QImage &image, int top, int bottom, int x)
{
    for (--x; x >= 0; --x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return x;
    return -1;
}

TEST(ListPane, TabStopsLineTheColumnsUpWhateverComesBefore)
{
    ListPane pane(202, "Items", 1, true, false, true);
    pane.setTabStops({5, 120, 140});
    pane.resize(600, 200);
    pane.addString("\xbb\tW\t2\tX");
    pane.addString(" \tW\t2\tX");
    pane.addString(" \tWWWWWWWW\t12\tX");
    // The entries keep their tabs.
    EXPECT_EQ(pane.text(1), " \tW\t2\tX");
    pane.show();
    QCoreApplication::processEvents();
    QImage image = pane.viewport()->grab().toImage();
    int rowHeight = pane.sizeHintForRow(0);
    int base = (QFontMetrics(pane.font()).horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    int subjectStop = 140 * base / 4;
    std::vector<int> subjectAt;
    for (int row = 0; row < 3; ++row)
        subjectAt.push_back(firstInk(image, row * rowHeight, (row + 1) * rowHeight, subjectStop));
    ASSERT_GT(subjectAt[0], 0);
    EXPECT_EQ(subjectAt[1], subjectAt[0]);
    EXPECT_EQ(subjectAt[2], subjectAt[0]);
    // The name after the mark ends where the same name after a blank does.
    int nameEnd = 120 * base / 4;
    EXPECT_EQ(lastInk(image, 0, rowHeight, nameEnd), lastInk(image, rowHeight, 2 * rowHeight, nameEnd));
    EXPECT_GT(lastInk(image, 0, rowHeight, nameEnd), 5 * base / 4);
}

TEST(ListPane, ReplacingAnEntryKeepsItsPlaceAndTheSelection)
{
    ListPane pane(202, "Items", 1, true, false, true);
    for (const char *t : {"one", "two", "three"})
        pane.addString(t);
    pane.setSelection(1);
    pane.setString(1, "\xbb\ttwo");
    pane.setString(7, "outside");
    EXPECT_EQ(pane.text(1), "\xbb       two");  // without stops of its own the pane expands tabs
    EXPECT_EQ(pane.count(), 3);
    EXPECT_EQ(pane.getSelection(), std::vector<int>{1});
    EXPECT_EQ(pane.selection(), 1);
}

// Entries from a source are made when first read, each from the index it has at that time; the
// ones added, inserted or replaced afterwards are kept as given, and a reset drops the source.
TEST(ListPane, ContentFromASourceIsMadeWhenRead)
{
    ListPane pane(202, "Items", 1, true, false, true);
    std::vector<std::string> items{"a", "b", "c", "d", "e"};
    std::vector<int> asked;
    pane.setContent(5, [&](int i) {
        asked.push_back(i);
        return items.at(i) + "\tline";
    });
    EXPECT_EQ(pane.count(), 5);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(pane.text(4), "e       line");  // tabs expanded as an added entry's are
    // Item and entry 1 go together: the next ones move up in both.
    items.erase(items.begin() + 1);
    pane.deleteString(1);
    pane.insertString(0, "first");
    items.insert(items.begin(), "unused");
    pane.setString(2, "set");
    pane.addString("last");
    std::vector<std::string> got;
    for (int i = 0; i < pane.count(); ++i)
        got.push_back(pane.text(i));
    EXPECT_EQ(got, (std::vector<std::string>{"first", "a       line", "set", "d       line", "e       line", "last"}));
    EXPECT_EQ(asked, (std::vector<int>{4, 1, 3}));
    // Read again: nothing made twice.
    pane.text(1);
    EXPECT_EQ(asked.size(), 3u);
    pane.resetContent();
    pane.addString("only");
    EXPECT_EQ(pane.count(), 1);
    EXPECT_EQ(pane.text(0), "only");
}

// A sorted pane places every entry, so all are made at once and sorted as added ones are.
TEST(ListPane, SortedContentFromASourceIsSorted)
{
    ListPane pane(201, "Groups", 2, false, true, false);
    const char *names[] = {"comp.lang.c", "Alt.test", "news.answers"};
    pane.setContent(3, [&](int i) { return std::string(names[i]); });
    std::vector<std::string> got;
    for (int i = 0; i < pane.count(); ++i)
        got.push_back(pane.text(i));
    EXPECT_EQ(got, (std::vector<std::string>{"Alt.test", "comp.lang.c", "news.answers"}));
}

// Selected while hidden (the item pane behind the viewer while ">>" reads on), the entry is in
// view once the pane shows again; and a pane in view scrolls at once.
TEST(ListPane, AnEntrySelectedWhileHiddenIsInViewWhenShown)
{
    QWidget parent;
    parent.resize(300, 200);
    ListPane pane(202, "Items", 1, true, false, true, &parent);
    pane.setGeometry(0, 0, 300, 200);
    for (int i = 0; i < 1000; ++i)
        pane.addString("entry " + std::to_string(i));
    parent.show();
    QCoreApplication::processEvents();
    auto inView = [&pane](int i) {
        return pane.viewport()->rect().contains(pane.visualRect(pane.model()->index(i, 0)));
    };
    pane.setSelection(500);
    EXPECT_TRUE(inView(500));
    pane.hide();
    pane.setSelection(900);
    EXPECT_EQ(pane.selection(), 900);
    pane.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(inView(900));
    EXPECT_FALSE(inView(500));
}

} // namespace
