#pragma once
// Printing an article or mail message: the printout that lays the viewer's lines out on pages,
// the printer object of the frame, and the Print and Printer Setup commands.

#include <QFont>
#include <functional>
#include <memory>
#include <string>

#include "core/font_text.h"
#include "news/article.h"
#include "platform/win/printer.h"

// Lays the lines out from the top of each page with half-inch margins, one line per line height,
// as they are: no wrapping and no clipping at the right margin.
class ArticlePrintout : public Printout {
public:
    // `lines` is not owned and must outlive the printout. The font is the viewer's as it is now,
    // with the screen's vertical resolution it was made for.
    ArticlePrintout(const std::string &title, const Collection<ArticleLine> &lines, const LogFont &font,
                    int screenDpiY);

    void setPrintParameters(PrintContext &context) override;
    void getDialogInfo(PrintDialogInfo &info, bool &showDialog) override;
    bool hasNextPage(int page) override;
    void printPage(int page, PrintContext &context) override;

    int pageCount() const;
    int linesPerPage() const { return perPage; }
    int lineHeight() const { return height; }
    const QFont &printerFont() const { return *font; }
    // The line indices the page holds, first and last (the last lowered to the collection's end).
    std::pair<int, int> pageLines(int page) const;

private:
    const Collection<ArticleLine> &printLines;
    LogFont viewerFont;
    int screenDpi;
    std::unique_ptr<QFont> font;
    int leftMargin = 0, topMargin = 0, height = 1, perPage = 1;
    int lastPrinted = -1;
};

// The viewer font as a font of the device: the height scaled from the screen's resolution to the
// device's (a negative height is the character height, a positive one the cell height).
QFont fontForDevice(const LogFont &font, int screenDpiY, int deviceDpiY);

// What a list window hands to its Print command: the lines its viewer shows, the heading line
// that goes on top while printing, and the document title.
struct ArticlePrintRequest {
    Collection<ArticleLine> *lines = nullptr;
    std::string heading;
    std::string title;
    LogFont font;
    // The viewer's repaint, run with the heading in place and again after it is gone.
    std::function<void()> repaint;
    // Loads the selected item when the viewer shows nothing yet.
    std::function<void()> openItem;
};

std::string newsHeadingLine(const std::string &groupText, int32_t articleNumber);
std::string mailHeadingLine(const std::string &folderText, int itemIndex);
constexpr const char *newsPrintTitle = "Norvane - (News)";
constexpr const char *mailPrintTitle = "Norvane - (Mail)";

// Prints the collection with the current viewer font; nothing when it is empty.
PrintResult printArticle(Window *viewer, const Collection<ArticleLine> &lines, const std::string &title,
                         const LogFont &font);
// The Print command: opens the item when nothing is shown, puts the heading on as line 0, prints,
// and takes the heading off again so that the viewer shows the article as before.
PrintResult printCommand(Window *window, const ArticlePrintRequest &request);

// The one printer object, made with the frame and freed with it.
void createPrinter();
void freePrinter();
Printer *printer();
// Printer Setup (the frame's command).
void printerSetup(Window *parent);
