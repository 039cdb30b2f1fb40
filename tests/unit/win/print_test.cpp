// Printing an article: the page layout of the printout, the font scaled to the printer, and the
// Print command through the channel into a PDF whose text a real tool extracts.

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QPrinter>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "platform/win/dialog.h"
#include "news/news_engine.h"
#include "platform/win/base/activity_wait.h"
#include "platform/win/base/tick_count.h"
#include "platform/win/event_loop.h"
#include "resources/command_ids.h"
#include "ui/article_printout.h"
#include "ui/frame_window.h"
#include "ui/news_window.h"
#include "channel_client.h"
#include "qt_environment.h"

namespace {

void fillLines(Collection<ArticleLine> &lines, int n, const std::string &stem = "line")
{
    lines.freeAll();
    for (int i = 0; i < n; ++i)
        lines.insert(ArticleLine{stem + " " + std::to_string(i + 1)});
}

// A device of the given resolution whose printable page is `height` pixels high.
struct Device {
    // The context below keeps a pointer to this image, so a Device must outlive each use of its
    // context, and a copy would still point at the image of the original.
    QImage image;
    PrintContext context;
    // The page is eight inches wide at the given resolution. A height below 1 is raised to 1,
    // because a QImage without height is null and cannot be painted on.
    Device(int dpi, int height) : image(dpi * 8, std::max(height, 1), QImage::Format_Mono)
    {
        // Dots per metre from dots per inch. The integer division rounds down, and the added 1
        // keeps a conversion back from falling below the wanted value: 300 dpi gives 11811 + 1 =
        // 11812, which is 300.02 dpi.
        image.setDotsPerMeterX(dpi * 10000 / 254 + 1);
        image.setDotsPerMeterY(dpi * 10000 / 254 + 1);
        context.device = &image;
        context.dpiX = context.dpiY = dpi;
        context.pageSize = image.size();
    }
};

// Asks an empty printout for its line height once setPrintParameters has seen a device of this
// resolution. The tests size their pages from the result, so they do not depend on the metrics of
// the installed fonts.
int lineHeightAt(int dpi)
{
    Collection<ArticleLine> none;
    ArticlePrintout p("t", none, defaultViewerFont(), 96);
    Device d(dpi, 1000);
    p.setPrintParameters(d.context);
    return p.lineHeight();
}

TEST(ArticlePrintoutLayout, PagesHoldLinesPerPageEachAndTheLastTheRest)
{
    const int dpi = 300, lh = lineHeightAt(dpi);
    struct Case {
        int lines, pageLines;  // page room in lines (0: less than one line beside the margins)
        // Pages count from 1 and line indexes from 0, with both ends included: 121 lines at 60 per
        // page give 0-59, 60-119 and 120-120. An empty page is the pair 0, -1, whose end lies
        // before its start.
        int perPage, pages, lastFirst, lastLast;
    } cases[] = {
        {120, 60, 60, 2, 60, 119},
        {121, 60, 60, 3, 120, 120},  // the heading line of the Print command makes one more
        {1, 60, 60, 1, 0, 0},
        {0, 60, 60, 1, 0, -1},       // nothing still counts as one page
        {3, 0, 1, 3, 2, 2},          // a page too small for a line still takes one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, room " + std::to_string(c.pageLines));
        Collection<ArticleLine> lines;
        fillLines(lines, c.lines);
        ArticlePrintout p("Norvane - (News)", lines, defaultViewerFont(), 96);
        // Room for the wanted lines, half an inch of margin at top and bottom, and half a line
        // more, which must not count as a line. With a room of 0 only that half line is left
        // between the margins.
        Device d(dpi, c.pageLines * lh + 2 * (dpi / 2) + lh / 2);
        p.setPrintParameters(d.context);
        EXPECT_EQ(p.linesPerPage(), c.perPage);
        PrintDialogInfo info;
        // Starts as false, so the check below proves that the printout itself asked for the
        // dialog.
        bool show = false;
        p.getDialogInfo(info, show);
        EXPECT_TRUE(show);
        EXPECT_EQ(info.minPage, 1);
        EXPECT_EQ(info.maxPage, c.pages);
        EXPECT_EQ(p.pageLines(c.pages), std::make_pair(c.lastFirst, c.lastLast));
        // Pages go out until the last line is printed.
        QPainter painter(&d.image);
        // The layout checks above run before this painter is set; from here on the pages are drawn
        // onto the image. The painter is declared after the device and so is destroyed first, as
        // Qt requires.
        d.context.painter = &painter;
        int printed = 0;
        // The loop has no bound of its own, and hasNextPage is asked only after a page is printed,
        // so an empty article still puts out one page.
        for (int page = 1;; ++page) {
            p.printPage(page, d.context);
            ++printed;
            if (!p.hasNextPage(page))
                break;
            // Ends a run in which hasNextPage stays true. With three pages expected, a fourth may
            // still go out and is caught by the count below; an announced fifth stops the test
            // here.
            ASSERT_LT(printed, c.pages + 1);
        }
        EXPECT_EQ(printed, c.pages);
    }
}

TEST(ArticlePrintoutLayout, FontKeepsItsPointSizeOnThePrinterAndMarginsAreHalfAnInch)
{
    LogFont ten = defaultViewerFont();
    ten.height = -20;  // 10 points on a 144 dpi screen
    Collection<ArticleLine> lines;
    fillLines(lines, 5);
    ArticlePrintout p("t", lines, ten, 144);
    Device d(300, 3300);
    p.setPrintParameters(d.context);
    // 10 points at 300 dpi are 41.7 pixels.
    EXPECT_EQ(p.printerFont().pixelSize(), 42);
    // The font is made once: a second call keeps it.
    Device other(600, 6600);
    // A font made anew for 600 dpi would be about 83 pixels high, so the unchanged 42 shows that
    // the first one was kept.
    p.setPrintParameters(other.context);
    EXPECT_EQ(p.printerFont().pixelSize(), 42);
    // A cell height (positive) gives a font whose lines are no taller than the cell.
    LogFont cell = ten;
    cell.height = 20;
    // The cell of 20 pixels at 144 dpi scales to 20 * 300 / 144 = 41.7 pixels. The bound of 43
    // leaves room for rounding, and the check against 20 shows that the size was scaled up at all.
    QFont f = fontForDevice(cell, 144, 300);
    EXPECT_LE(QFontMetrics(f).height(), 43);
    EXPECT_GT(f.pixelSize(), 20);
}

// Returns what the shell command writes to its standard output. The exit status is dropped and a
// command that cannot be started gives an empty string, so callers have to judge by the text.
std::string run(const std::string &command)
{
    std::string out;
    if (FILE *f = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        ::pclose(f);
    }
    return out;
}

std::vector<std::string> textLines(const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and the loop ends.
        if (nl == std::string::npos)
            nl = text.size();
        std::string l = text.substr(start, nl - start);
        while (!l.empty() && (l.back() == ' ' || l.back() == '\f' || l.back() == '\r'))
            l.pop_back();
        while (!l.empty() && l.front() == '\f')
            l.erase(0, 1);
        if (!l.empty())
            out.push_back(l);
        start = nl + 1;
    }
    return out;
}

// Gives each test a shown frame whose printer writes to a PDF in a directory named after the
// process. The tests share the global engine, so TearDown also empties its article for the next
// one.
class PrintToPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shell prints a path only if it finds the tool. Skipping returns from SetUp at once,
        // so no directory, variable or frame is made, and the test body does not run.
        if (run("command -v pdftotext").empty())
            GTEST_SKIP() << "pdftotext is not installed";
        dir = std::filesystem::temp_directory_path() / ("nvprint-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        pdf = (dir / "article.pdf").string();
        // Has to be set before the frame is created, since the printer made along with it takes
        // its target from here.
        setenv("NORVANE_PRINT_TO", pdf.c_str(), 1);
        frame = new FrameWindow;  // the printer is made with the frame
        frame->show(SW_SHOWNORMAL);
        frame->newsWindow->show(SW_SHOWNORMAL);
    }
    void TearDown() override
    {
        delete frame;
        unsetenv("NORVANE_PRINT_TO");
        NewsEngine &e = newsEngine();
        clearArticle(e.article);
        // Setting NORVANE_KEEP_PRINT leaves the directory in place, so the PDF can be looked at
        // after the run.
        if (!std::getenv("NORVANE_KEEP_PRINT"))
            std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string pdf;
    // Stays null when SetUp skips; TearDown runs even then, and deleting a null pointer does
    // nothing.
    FrameWindow *frame = nullptr;
};

TEST_F(PrintToPdf, PrintCommandPutsTheHeadingAboveEveryLineOnAsManyPagesAsNeeded)
{
    NewsEngine &e = newsEngine();
    clearArticle(e.article);
    GroupEntry group;
    // This name and the number 4711 come back in the heading line expected at the top of page 1.
    group.name = "alt.test.print";
    ArticleItemPointer item = ArticleItem::make(4711, "Printed");
    e.currentGroup = &group;
    e.currentItem = item.get();
    std::vector<std::string> expected;
    // Long enough for several pages; one line with a Windows-1252 byte, one with a tab.
    for (int i = 1; i <= 150; ++i) {
        std::string l = "Line " + std::to_string(i) + " of the printed article";
        if (i == 7)
            l += " \xbb quoted";
        addArticleLine(e.article, l);
        // The single byte BB is the closing guillemet in Windows-1252; pdftotext writes it in
        // UTF-8 as the two bytes C2 BB.
        expected.push_back(i == 7 ? "Line 7 of the printed article \xc2\xbb quoted" : l);
    }
    QJsonObject answer;
    pumpWhileScript(QtEnvironment::channelPath(), [&](Client &c) {
        answer = c.request({{"op", "command"}, {"id", cmPrint}, {"window", "News"}});
    });
    // Both pointers refer to objects owned by this test, so they are cleared before the first
    // ASSERT can return and leave them dangling in the global engine.
    e.currentGroup = nullptr;
    e.currentItem = nullptr;
    ASSERT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
    ASSERT_TRUE(std::filesystem::exists(pdf));

    // Afterwards the article is as before, without the heading.
    ASSERT_EQ(e.article.lines.count(), 150);
    EXPECT_EQ(e.article.lines.at(0).text, "Line 1 of the printed article");

    std::string info = run("pdfinfo '" + pdf + "'");
    int pages = 0;
    // The 6 skips the length of "Pages:", and atoi skips the blanks after it. If pdfinfo gave no
    // such line, pages stays 0 and the next check fails.
    if (size_t at = info.find("Pages:"); at != std::string::npos)
        pages = std::atoi(info.c_str() + at + 6);
    EXPECT_GE(pages, 3);

    // Page by page: the heading opens page 1, and the lines follow in order with none missing,
    // each page starting where the previous one stopped.
    std::vector<std::string> printed;
    for (int page = 1; page <= pages; ++page) {
        // The same first and last page number extracts one page alone, and the final "-" sends the
        // text to standard output, where run collects it.
        auto lines = textLines(run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                   " '" + pdf + "' -"));
        ASSERT_FALSE(lines.empty()) << "page " << page;
        printed.insert(printed.end(), lines.begin(), lines.end());
    }
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.front(), "Newsgroup: alt.test.print Article: 4711");
    // Only the first heading is taken out, so one repeated on a later page would make the
    // comparison fail.
    printed.erase(printed.begin());
    EXPECT_EQ(printed, expected);
}

TEST_F(PrintToPdf, NothingLoadedPrintsNothing)
{
    clearArticle(newsEngine().article);
    // The command returns true even without an article, so it is the absent PDF that shows nothing
    // was printed.
    EXPECT_TRUE(dispatchCommand(frame->newsWindow, cmPrint));
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

// A printout that presses the abort dialog's Cancel while its first page goes out.
class CancellingPrintout : public Printout {
public:
    CancellingPrintout() : Printout("Norvane - (Mail)") {}
    void getDialogInfo(PrintDialogInfo &info, bool &show) override
    {
        // Three pages are announced, so a count of 1 afterwards proves that Cancel kept the others
        // from going out.
        info.maxPage = info.toPage = 3;
        show = true;
    }
    bool hasNextPage(int page) override { return page < 3; }
    void printPage(int, PrintContext &) override
    {
        // The state of the frame and of the dialog is recorded here, in the middle of the print,
        // because the test can only look at it after print has returned.
        ++pages;
        frameEnabled = frameWindow && frameWindow->isEnabled();
        // The printout is not handed the abort dialog, so it searches the windows for the class
        // name, which also justifies the cast to Dialog below.
        for (Window *w : Window::all())
            if (w->className() == "PRINT_ABORT_DLG") {
                abortShown = w->widget() && w->widget()->isVisible() && w->isEnabled();
                abortText = w->title() + " / " + static_cast<Dialog *>(w)->controlText(101);
                // NORVANE_SCREENSHOTS keeps a picture of the dialog for a look at it.
                if (const char *dir = std::getenv("NORVANE_SCREENSHOTS"))
                    w->widget()->grab().save(QString::fromStdString(std::string(dir) + "/print-abort.png"));
                // Command 2 is the dialog's Cancel. It is sent while page 1 is still being
                // printed, so the print has to notice it before page 2.
                dispatchCommand(w, 2);
            }
    }
    Window *frameWindow = nullptr;
    int pages = 0;
    // The starting values are the ones the test rejects, so a print that never reaches printPage
    // cannot pass by accident.
    bool frameEnabled = true, abortShown = false;
    std::string abortText;
};

TEST_F(PrintToPdf, CancelAndFailureAreReportedWithTheTitle)
{
    struct Case {
        const char *name;
        bool badFile;
        PrintResult result;
        const char *message;
    } cases[] = {
        {"cancel", false, PrintResult::aborted, "'Norvane - (Mail)' not printed. Printing canceled."},
        {"no file", true, PrintResult::failed, "'Norvane - (Mail)' not printed. Error encountered during print."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The directory "missing" is never created, so the file cannot be opened. This case comes
        // last because the file name stays set on the printer.
        if (c.badFile)
            printer()->device().setOutputFileName(QString::fromStdString((dir / "missing" / "x.pdf").string()));
        CancellingPrintout p;
        p.frameWindow = frame;
        std::atomic<bool> done{false};
        QJsonObject box;
        // print brings up a message box that waits for an answer, so a second thread has to give
        // it. It asks up to 500 times with 10 ms between tries, keeps the box's text and then
        // presses OK.
        std::thread script([&] {
            Client client(QtEnvironment::channelPath());
            for (int i = 0; i < 500; ++i) {
                box = client.request({{"op", "messagebox"}});
                if (box.value("ok").toBool())
                    break;
                ::usleep(10000);
            }
            client.request({{"op", "press"}, {"button", "OK"}});
            done = true;
        });
        PrintResult r = printer()->print(frame, p);
        // print may return before the script has its last answer, so messages are pumped for up to
        // 500 more rounds before the join. Only after the join is box read, as it is not protected
        // like the atomic flag.
        for (int i = 0; i < 500 && !done; ++i) {
            waitForActivity(getTickCount() + 10);
            pumpMessages();
        }
        script.join();
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(box.value("text").toString().toStdString(), c.message);
        if (!c.badFile) {
            EXPECT_EQ(p.pages, 1) << "no page after the cancel";
            EXPECT_TRUE(p.abortShown);
            EXPECT_EQ(p.abortText, "Printing / Norvane - (Mail)");
            EXPECT_FALSE(p.frameEnabled) << "the frame waits while pages go out";
        }
        // Both ways out have to enable the frame again, or the user could no longer work with it.
        EXPECT_TRUE(frame->isEnabled());
    }
}

} // namespace

namespace {

TEST_F(PrintToPdf, PrinterSetupOpensAsTheFramesModalDialogAndCancels)
{
    QJsonObject opened, windows, shot, pressed, after;
    const char *dir = std::getenv("NORVANE_SCREENSHOTS");
    // The local dir hides the fixture's member, hence this->dir. Without NORVANE_SCREENSHOTS the
    // picture goes into the test's own directory and is removed with it.
    std::string png = dir ? std::string(dir) + "/printer-setup.png" : (this->dir / "setup.png").string();
    pumpWhileScript(QtEnvironment::channelPath(), [&](Client &c) {
        // The answer arrives while the dialog is still open, with the state "modal", so the same
        // script can go on to list, picture and cancel it.
        opened = c.request({{"op", "command"}, {"id", cmPrinterSetup}});
        windows = c.request({{"op", "windows"}});
        shot = c.request({{"op", "screenshot"}, {"window", "Printer Setup"}, {"path", QString::fromStdString(png)}});
        pressed = c.request({{"op", "press"}, {"button", "Cancel"}});
        after = c.request({{"op", "dump"}, {"window", "modal"}});
    });
    EXPECT_EQ(opened.value("state").toString(), "modal") << opened.value("error").toString().toStdString();
    bool listed = false;
    for (const QJsonValue &w : windows.value("windows").toArray())
        listed = listed || (w.toObject().value("title").toString() == "Printer Setup" &&
                            w.toObject().value("kind").toString() == "dialog");
    EXPECT_TRUE(listed);
    EXPECT_TRUE(shot.value("ok").toBool()) << shot.value("error").toString().toStdString();
    // An image that cannot be loaded has width 0, so this also proves that a readable picture was
    // written.
    EXPECT_GT(QImage(QString::fromStdString(png)).width(), 100);
    EXPECT_TRUE(pressed.value("ok").toBool()) << pressed.value("error").toString().toStdString();
    EXPECT_FALSE(after.value("ok").toBool()) << "no modal dialog is left open";
    // The choice of the file stays: printing still goes to it.
    EXPECT_EQ(printer()->device().outputFileName().toStdString(), pdf);
}

} // namespace

namespace {

// Without NORVANE_PRINT_TO the print dialog asks first: Cancel prints nothing, Print prints.
TEST_F(PrintToPdf, PrintDialogAsksFirst)
{
    // The frame's printer was made while the variable was set, so the test removes it and then
    // makes a second Printer, which has to ask.
    unsetenv("NORVANE_PRINT_TO");
    Printer asking;
    ASSERT_FALSE(asking.printsToFile());
    std::string chosen = (dir / "chosen.pdf").string();
    // The device is set to a PDF file beforehand, so pressing Print in the dialog writes
    // chosen.pdf and needs no real printer.
    asking.device().setOutputFormat(QPrinter::PdfFormat);
    asking.device().setOutputFileName(QString::fromStdString(chosen));
    Collection<ArticleLine> lines;
    fillLines(lines, 130, "Asked line");
    const char *shots = std::getenv("NORVANE_SCREENSHOTS");
    struct Case {
        const char *button;
        PrintResult result;
        bool printed;
    } cases[] = {{"Cancel", PrintResult::dialogCancelled, false}, {"Print", PrintResult::printed, true}};
    // Cancel has to come first: the check that chosen.pdf does not exist holds only until Print
    // has written it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        ArticlePrintout printout(newsPrintTitle, lines, defaultViewerFont(), 96);
        std::atomic<bool> done{false};
        QJsonObject pressed, listed;
        // print does not return while its dialog is open, so this thread waits for a modal window
        // to appear and then presses the button of the case.
        std::thread script([&] {
            Client client(QtEnvironment::channelPath());
            for (int i = 0; i < 500; ++i) {
                listed = client.request({{"op", "dump"}, {"window", "modal"}});
                if (listed.value("ok").toBool())
                    break;
                ::usleep(10000);
            }
            if (shots)
                client.request({{"op", "screenshot"},
                                {"window", "modal"},
                                {"path", QString::fromStdString(std::string(shots) + "/print-dialog.png")}});
            pressed = client.request({{"op", "press"}, {"button", c.button}});
            done = true;
        });
        PrintResult r = asking.print(frame, printout);
        script.join();
        EXPECT_EQ(listed.value("class").toString(), "QPrintDialog");
        EXPECT_TRUE(pressed.value("ok").toBool()) << pressed.value("error").toString().toStdString();
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(std::filesystem::exists(chosen), c.printed);
    }
    std::string text = run("pdftotext '" + chosen + "' -");
    EXPECT_NE(text.find("Asked line 1\n"), std::string::npos);
    EXPECT_NE(text.find("Asked line 130\n"), std::string::npos);
}

} // namespace
