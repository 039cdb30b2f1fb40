/*
 * Turns the lines of an article into printed pages and runs the print command around that.
 * printCommand puts a heading on top of the viewer's own collection, calls printArticle and takes
 * the heading off again; printArticle builds an ArticlePrintout and hands it to the shared
 * printer. setPrintParameters has to run before pages are counted or drawn, because it makes the
 * font and works out the lines per page. The printer is made on first need if createPrinter has
 * not run.
 */
#include "ui/article_printout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include "platform/win/base/mul_div.h"
#include "platform/win/display_text.h"

namespace {

std::unique_ptr<Printer> &printerObject()
{
    static std::unique_ptr<Printer> p;
    return p;
}

} // namespace

QFont fontForDevice(const LogFont &lf, int screenDpiY, int deviceDpiY)
{
    QFont f;
    // "system" is the font every window uses; other faces are asked for by name.
    if (lf.faceName.empty() || lf.faceName == "system")
        f = QGuiApplication::font();
    else
        f = QFont(toDisplay(lf.faceName));
    f.setWeight(lf.weight >= 600 ? QFont::Bold : QFont::Normal);
    f.setItalic(lf.italic != 0);
    f.setUnderline(lf.underline != 0);
    f.setStrikeOut(lf.strikeOut != 0);
    if (screenDpiY <= 0)
        screenDpiY = 96;
    if (lf.height < 0) {
        // With a screen of 96 dots per inch, a height of -13 becomes 13 * 600 / 96 = 81 pixels on
        // a 600 dpi device.
        f.setPixelSize(std::max(1, mulDiv(-lf.height, deviceDpiY, screenDpiY)));
    } else if (lf.height > 0) {
        // A positive height is the whole cell: shrink the character size by the font's own ratio.
        int cell = std::max(1, mulDiv(lf.height, deviceDpiY, screenDpiY));
        // With a cell of 40 pixels and a font that measures 50 at that size, the character size
        // becomes 40 * 40 / 50 = 32.
        f.setPixelSize(cell);
        int measured = QFontMetrics(f).height();
        if (measured > cell)
            f.setPixelSize(std::max(1, mulDiv(cell, cell, measured)));
    } else {
        f.setPixelSize(std::max(1, mulDiv(9, deviceDpiY, 72)));
    }
    return f;
}

ArticlePrintout::ArticlePrintout(const std::string &title, const Collection<ArticleLine> &lines,
                                 const LogFont &font, int screenDpiY)
    : Printout(title), printLines(lines), viewerFont(font), screenDpi(screenDpiY)
{
}

void ArticlePrintout::setPrintParameters(PrintContext &c)
{
    if (!font)
        font = std::make_unique<QFont>(fontForDevice(viewerFont, screenDpi, c.dpiY));
    leftMargin = c.dpiX / 2;
    topMargin = c.dpiY / 2;
    QFontMetrics metrics(*font, c.device);
    height = std::max(1, metrics.height());
    perPage = std::max(1, (c.pageSize.height() - 2 * topMargin) / height);
}

int ArticlePrintout::pageCount() const
{
    int n = printLines.count();
    // Rounded up: 120 lines at 50 a page give (120 + 49) / 50 = 3 pages, and an empty collection
    // still gives 1.
    return std::max(1, (n + perPage - 1) / perPage);
}

void ArticlePrintout::getDialogInfo(PrintDialogInfo &info, bool &showDialog)
{
    info.minPage = info.fromPage = 1;
    info.maxPage = info.toPage = pageCount();
    showDialog = true;
}

// Ignores the page number: printPage keeps the highest line drawn in lastPrinted, and pages remain
// until that is the last line.
bool ArticlePrintout::hasNextPage(int) { return lastPrinted < printLines.count() - 1; }

std::pair<int, int> ArticlePrintout::pageLines(int page) const
{
    int first = perPage * (page - 1);
    int last = std::min(page * perPage - 1, printLines.count() - 1);
    return {first, last};
}

void ArticlePrintout::printPage(int page, PrintContext &c)
{
    auto [first, last] = pageLines(page);
    if (!c.painter)
        return;
    c.painter->setFont(*font);
    QFontMetrics metrics(*font, c.device);
    for (int i = first; i <= last; ++i) {
        int y = topMargin + (i - first) * height;
        c.painter->drawText(leftMargin, y + metrics.ascent(), toDisplay(printLines.at(i).text));
    }
    lastPrinted = std::max(lastPrinted, last);
}

std::string newsHeadingLine(const std::string &groupText, int32_t articleNumber)
{
    return "Newsgroup: " + groupText + " Article: " + std::to_string(articleNumber);
}

std::string mailHeadingLine(const std::string &folderText, int itemIndex)
{
    return "Mail folder: " + folderText + " Article: " + std::to_string(itemIndex);
}

PrintResult printArticle(Window *viewer, const Collection<ArticleLine> &lines, const std::string &title,
                         const LogFont &font)
{
    if (lines.count() == 0)
        return PrintResult::nothingToPrint;
    if (!printer())
        createPrinter();
    ArticlePrintout printout(title, lines, font, Printer::screenDpiY());
    return printer()->print(viewer, printout);
}

PrintResult printCommand(Window *window, const ArticlePrintRequest &r)
{
    if (!r.lines)
        return PrintResult::nothingToPrint;
    if (r.lines->count() == 0 && r.openItem)
        r.openItem();
    if (r.lines->count() == 0)
        return PrintResult::nothingToPrint;
    ArticleLine heading;
    heading.text = r.heading.substr(0, 255);
    // If the heading cannot be inserted, the article is printed without it and the overflow mark
    // is cleared, so the attempt leaves no trace on the lines.
    if (r.lines->atInsert(0, std::move(heading)) < 0) {
        r.lines->overflowed = false;
        return printArticle(window, *r.lines, r.title, r.font);
    }
    if (r.repaint)
        r.repaint();
    PrintResult result = printArticle(window, *r.lines, r.title, r.font);
    // Has to run whatever the result was, or the heading would stay in the article.
    r.lines->atFree(0);
    if (r.repaint)
        r.repaint();
    return result;
}

void createPrinter() { printerObject() = std::make_unique<Printer>(); }
void freePrinter() { printerObject().reset(); }
Printer *printer() { return printerObject().get(); }

void printerSetup(Window *parent)
{
    if (!printer())
        createPrinter();
    printer()->setup(parent);
}
