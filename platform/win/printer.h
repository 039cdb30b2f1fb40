#pragma once
// The printing service: one printer object, the printout a caller derives to lay out its pages,
// the print dialog (range, copies), the abort dialog while pages go out, the printer setup dialog
// and the messages of a failed print. With NORVANE_PRINT_TO=FILE.pdf the printer is that PDF
// file and the print dialog is answered with its defaults.

#include <QSize>
#include <memory>
#include <string>

class QPainter;
class QPaintDevice;
class QPrinter;
class Window;

// What a printout draws on: the device (for font metrics), its resolution, the printable page in
// device pixels, and while pages go out the painter.
struct PrintContext {
    QPaintDevice *device = nullptr;
    QPainter *painter = nullptr;
    int dpiX = 0, dpiY = 0;
    QSize pageSize;
};

struct PrintDialogInfo {
    int minPage = 1, maxPage = 1;  // what the dialog offers
    int fromPage = 1, toPage = 1;  // what it proposes
};

class Printout {
public:
    explicit Printout(std::string title) : documentTitle(std::move(title)) {}
    virtual ~Printout() = default;
    const std::string &title() const { return documentTitle; }

    // Called before the dialog and again once the printer is final.
    virtual void setPrintParameters(PrintContext &) {}
    // The page range the print dialog offers; `showDialog` false skips it.
    virtual void getDialogInfo(PrintDialogInfo &info, bool &showDialog) { (void)info; (void)showDialog; }
    // Whether pages after `page` (from 1) remain.
    virtual bool hasNextPage(int page) { return page < 1; }
    virtual void printPage(int page, PrintContext &context) = 0;

private:
    std::string documentTitle;
};

enum class PrintResult { printed, nothingToPrint, dialogCancelled, aborted, failed };

class Printer {
public:
    // The system's default printer, or the PDF file NORVANE_PRINT_TO names.
    Printer();
    ~Printer();

    // Prints the printout behind the abort dialog, owned by `parent`. Failures and cancelling
    // are reported in a message box ("'title' not printed. reason."); cancelling the print
    // dialog is not a failure and says nothing.
    PrintResult print(Window *parent, Printout &printout, bool prompt = true);
    // The printer setup dialog: which printer, and its page settings.
    void setup(Window *parent);

    QPrinter &device() { return *printer; }
    // Given by NORVANE_PRINT_TO: no dialog is ever shown for printing.
    bool printsToFile() const { return !fileName.empty(); }

    // The screen's vertical dots per inch, against which printouts scale fonts.
    static int screenDpiY();

private:
    std::unique_ptr<QPrinter> printer;
    std::string fileName;
};

// The reason in the message of a print that did not finish.
const char *printFailureReason(PrintResult result);
