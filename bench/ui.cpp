// The list windows' parts beside plain Qt views in the same run, under the offscreen platform:
// - an item pane filled with 100 000 lines and shown, beside a plain QListView over a
//   QStringListModel of the same lines;
// - the paint of one page of that pane at item 0 and at item 99 000 (only the visible entries
//   are laid out, so both should cost the same);
// - a 10 MB article set into the viewer and its first page painted, beside
//   QPlainTextEdit::setPlainText of the same text and its first paint.
// Each figure is the median of its rounds, the two sides alternating. Headline: the worst ratio.
#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringListModel>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "news/article.h"
#include "platform/win/event_loop.h"
#include "ui/article_viewer.h"
#include "ui/list_pane.h"

namespace {

constexpr int itemCount = 100000;
constexpr int rounds = 5;

std::vector<std::string> itemLines()
{
    std::vector<std::string> out;
    out.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i)
        out.push_back("  " + std::to_string(i + 1) + "\tsender" + std::to_string(i % 97) +
                      "@example.org\tRe: a subject line of usual length, number " + std::to_string(i));
    return out;
}

// Filling and showing: the widget is laid out and its first page painted before the clock stops.
void showAndPaint(QWidget *top, QAbstractScrollArea *view)
{
    top->show();
    QCoreApplication::processEvents();
    view->viewport()->repaint();
}

double fillOurs(const std::vector<std::string> &lines)
{
    QWidget top;
    top.resize(800, 600);
    auto *pane = new ListPane(202, "Items", 1, true, false, true, &top);
    pane->setGeometry(0, 0, 800, 600);
    auto t = Clock::now();
    for (const std::string &l : lines)
        pane->addString(l);
    showAndPaint(&top, pane);
    double ms = msSince(t);
    if (pane->count() != itemCount)
        std::abort();
    return ms;
}

double fillPlain(const std::vector<std::string> &lines, bool uniform)
{
    QWidget top;
    top.resize(800, 600);
    auto *view = new QListView(&top);
    view->setGeometry(0, 0, 800, 600);
    if (uniform)
        view->setUniformItemSizes(true);
    auto *model = new QStringListModel(view);
    auto t = Clock::now();
    QStringList list;
    list.reserve(itemCount);
    for (const std::string &l : lines)
        list.append(QString::fromUtf8(l.data(), static_cast<qsizetype>(l.size())));
    model->setStringList(list);
    view->setModel(model);
    showAndPaint(&top, view);
    return msSince(t);
}

// Repaint time of the page that starts at the entry: the median of a burst of repaints.
double pagePaint(ListPane *pane, int entry)
{
    pane->scrollTo(pane->model()->index(entry, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    std::vector<double> v;
    for (int i = 0; i < 20; ++i) {
        auto t = Clock::now();
        pane->viewport()->repaint();
        v.push_back(msSince(t));
    }
    return median(v);
}

std::string articleText(Article &article)
{
    std::string text;
    int n = 0;
    while (text.size() < 10u * 1024 * 1024) {
        std::string line = "Line " + std::to_string(++n) +
                           " of the long article: the quick brown fox jumps over the lazy dog, again.";
        if (n % 7 == 0)
            line.clear();
        addArticleLine(article, line);
        text += line;
        text += '\n';
    }
    return text;
}

double loadOurs(Article &article)
{
    QWidget top;
    top.resize(800, 600);
    auto *viewer = new ArticleViewer(&top);
    viewer->setGeometry(0, 0, 800, 600);
    top.show();
    QCoreApplication::processEvents();
    auto t = Clock::now();
    viewer->setArticle(article);
    viewer->viewport()->repaint();
    double ms = msSince(t);
    if (viewer->lineCount() != article.lines.count() || viewer->yRange() == 0)
        std::abort();
    return ms;
}

double loadPlain(const QString &text)
{
    QWidget top;
    top.resize(800, 600);
    auto *edit = new QPlainTextEdit(&top);
    edit->setGeometry(0, 0, 800, 600);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    top.show();
    QCoreApplication::processEvents();
    auto t = Clock::now();
    edit->setPlainText(text);
    edit->viewport()->repaint();
    return msSince(t);
}

// The platform's application object, for its font; the benchmark opens no main window.
class BenchApplication : public Application {
public:
    using Application::Application;
    Window *initMainWindow() override { return nullptr; }
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    BenchApplication app(argc, argv, "bench-ui");
    createViewerFont();

    std::vector<std::string> lines = itemLines();
    std::vector<double> ours, plain, uniform;
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(fillOurs(lines));
        plain.push_back(fillPlain(lines, false));
        uniform.push_back(fillPlain(lines, true));
    }
    double fo = median(ours), fp = median(plain), fu = median(uniform);
    std::printf("fill and show 100000 items: ours %.1f ms, plain QListView %.1f ms, ratio %.2f "
                "(QListView with uniform item sizes %.1f ms, ratio %.2f)\n",
                fo, fp, fo / fp, fu, fo / fu);

    QWidget top;
    top.resize(800, 600);
    auto *pane = new ListPane(202, "Items", 1, true, false, true, &top);
    pane->setGeometry(0, 0, 800, 600);
    for (const std::string &l : lines)
        pane->addString(l);
    showAndPaint(&top, pane);
    // The two pages alternate, so that a burst of load elsewhere moves both alike.
    std::vector<double> at0, at99;
    for (int r = 0; r < 25; ++r) {
        at0.push_back(pagePaint(pane, 0));
        at99.push_back(pagePaint(pane, 99000));
    }
    double p0 = median(at0), p99 = median(at99);
    std::printf("paint one page: at item 0 %.3f ms, at item 99000 %.3f ms, ratio %.2f\n", p0, p99, p99 / p0);

    Article article;
    std::string text = articleText(article);
    QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::vector<double> lo, lp;
    for (int r = 0; r < rounds; ++r) {
        lo.push_back(loadOurs(article));
        lp.push_back(loadPlain(qtext));
    }
    double vo = median(lo), vp = median(lp);
    std::printf("load a %.1f MB article of %d lines: ours %.1f ms, QPlainTextEdit::setPlainText %.1f ms, "
                "ratio %.2f\n",
                text.size() / 1048576.0, article.lines.count(), vo, vp, vo / vp);

    double rf = fo / fp, rp = p99 / p0, rv = vo / vp;
    if (rf >= rp && rf >= rv)
        std::printf("ui: ours %.1f ms, QListView %.1f ms, ratio %.2f\n", fo, fp, rf);
    else if (rp >= rv)
        std::printf("ui: ours %.3f ms, page at item 0 %.3f ms, ratio %.2f\n", p99, p0, rp);
    else
        std::printf("ui: ours %.1f ms, QPlainTextEdit %.1f ms, ratio %.2f\n", vo, vp, rv);
    return 0;
}
