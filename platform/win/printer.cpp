/*
 * Runs a print job from measuring the printout to reporting how it ended, and shows the printer
 * setup dialog. print() measures, may ask for a page range, begins the painter, measures again and
 * then sends one page at a time, pumping messages after each so that the abort dialog can raise
 * its flag. The print and setup dialogs work on the one QPrinter the Printer owns, so settings
 * made in one call carry over to the next.
 */
#include "platform/win/printer.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <cstdlib>

#include "platform/win/dialog.h"
#include "platform/win/display_text.h"
#include "platform/win/event_loop.h"
#include "platform/win/message_box.h"

namespace {

constexpr int abortTitleId = 101;

// The abort dialog: the document's title and Cancel, shown while the pages go out. Cancel only
// raises the flag; the page loop looks at it after each page.
class AbortDialog : public Dialog {
public:
    AbortDialog(Window *parent, const std::string &title) : Dialog(parent, resourceName()), title(title) {}
    void setupWindow() override { setControlText(abortTitleId, title); }
    bool command(int id) override
    {
        // Cancel doesn't reach the base class: the dialog stays up until print() has seen the flag
        // and closes it.
        if (id == 2) {
            aborted = true;
            return true;
        }
        return Dialog::command(id);
    }
    void closeRequest() override { aborted = true; }

    static const char *resourceName()
    {
        // Runs once, on the first call; that call sits in the constructor's base initializer, so
        // the template is registered before Dialog gets its name.
        static const bool registered = [] {
            registerDialogResource({"PRINT_ABORT_DLG",
                                    "Printing",
                                    140,
                                    56,
                                    DS_MODALFRAME | DS_CAPTION | DS_SYSMENU | DS_VISIBLE,
                                    {{ControlKind::staticText, 100, "Now printing", 6, 6, 128, 10, CS_CENTER},
                                     {ControlKind::staticText, abortTitleId, "", 6, 18, 128, 10, CS_CENTER},
                                     {ControlKind::defaultButton, 2, "Cancel", 54, 36, 32, 14}}});
            return true;
        }();
        (void)registered;
        return "PRINT_ABORT_DLG";
    }

    std::string title;
    bool aborted = false;
};

QWidget *ownerWidget(Window *parent)
{
    QWidget *w = parent ? parent->widget() : nullptr;
    return w ? w->window() : nullptr;
}

// The platform's print dialog as a window of ours, so that scripts see and answer it like the
// others.
class PrintDialogWindow : public Window {
public:
    PrintDialogWindow(Window *owner, QPrinter *printer) : Window(owner)
    {
        attach(new QPrintDialog(printer, ownerWidget(owner)));
    }
    WindowKind kind() const override { return WindowKind::dialog; }
    std::string className() const override { return "QPrintDialog"; }
    QPrintDialog *dialog() const { return static_cast<QPrintDialog *>(widget()); }
    int execute() { return runModal(dialog(), parent()); }
};

void reportFailure(Window *parent, const std::string &title, PrintResult result)
{
    messageBox(parent, "'" + title + "' not printed. " + printFailureReason(result) + ".", "Print Error",
               MB_OK | MB_ICONEXCLAMATION);
}

void fillContext(PrintContext &c, QPrinter &printer, QPainter *painter)
{
    c.device = &printer;
    c.painter = painter;
    c.dpiX = printer.logicalDpiX();
    c.dpiY = printer.logicalDpiY();
    QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    c.pageSize = page.size();
}

} // namespace

const char *printFailureReason(PrintResult result)
{
    switch (result) {
    case PrintResult::aborted: return "Printing canceled";
    case PrintResult::failed: return "Error encountered during print";
    default: return "";
    }
}

Printer::Printer() : printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // An empty value counts as unset and leaves the default printer in place.
    if (const char *to = std::getenv("NORVANE_PRINT_TO"); to && *to) {
        fileName = to;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromLocal8Bit(to));
        // The page is the paper: the printout sets its own margins.
        printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
}

Printer::~Printer() = default;

int Printer::screenDpiY()
{
    // Adding 0.5 rounds to the nearest whole number, 95.6 to 96; without a screen the answer is
    // 96.
    if (QScreen *s = QGuiApplication::primaryScreen())
        return static_cast<int>(s->logicalDotsPerInchY() + 0.5);
    return 96;
}

PrintResult Printer::print(Window *parent, Printout &printout, bool prompt)
{
    PrintContext context;
    // There is no painter yet. Measuring comes before getDialogInfo so that a printout can work
    // out its page range from the page size.
    fillContext(context, *printer, nullptr);
    printout.setPrintParameters(context);

    PrintDialogInfo info;
    bool showDialog = prompt;
    printout.getDialogInfo(info, showDialog);
    printer->setDocName(toDisplay(printout.title()));
    // Clears the range left by an earlier job, so the fromPage() > 0 test below doesn't pick up
    // old pages.
    printer->setFromTo(0, 0);
    if (showDialog && !printsToFile()) {
        PrintDialogWindow dialog(parent, printer.get());
        dialog.dialog()->setMinMax(info.minPage, info.maxPage);
        dialog.dialog()->setFromTo(info.fromPage, info.toPage);
        dialog.dialog()->setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialog.execute() != QDialog::Accepted)
            return PrintResult::dialogCancelled;
    }
    int from = info.minPage, to = info.maxPage;
    // The chosen range is cut to the offered one: with pages 1 to 10 offered, a choice of 3 to 20
    // prints 3 to 10.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        from = std::max(printer->fromPage(), info.minPage);
        to = std::min(printer->toPage(), info.maxPage);
    }

    QPainter painter;
    if (!painter.begin(printer.get())) {
        reportFailure(parent, printout.title(), PrintResult::failed);
        return PrintResult::failed;
    }
    // The printer as chosen in the dialog may differ from the one measured before it.
    fillContext(context, *printer, &painter);
    printout.setPrintParameters(context);

    // The whole frame waits for the pages, only the abort dialog takes input.
    Window *frame = parent;
    while (frame && frame->parent())
        frame = frame->parent();
    AbortDialog abort(frame, printout.title());
    abort.create();
    // A frame that was already disabled is left alone here and afterwards, so this job doesn't
    // enable what something else has disabled.
    bool frameWasEnabled = frame && frame->isEnabled();
    if (frameWasEnabled)
        frame->enable(false);
    PrintResult result = PrintResult::printed;
    for (int page = from; page <= to; ++page) {
        // begin() has opened the first page, so just the later ones need newPage(): printing 3 to
        // 5 calls it before 4 and 5.
        if (page > from && !printer->newPage()) {
            result = PrintResult::failed;
            break;
        }
        // Pen, font or transform changes made for one page don't carry over to the next.
        painter.save();
        printout.printPage(page, context);
        painter.restore();
        // Clicks on Cancel are handled here, so the page in hand is finished first, and a Cancel
        // during the last page still gives aborted.
        pumpMessages();
        if (abort.aborted) {
            result = PrintResult::aborted;
            break;
        }
        if (!printout.hasNextPage(page))
            break;
    }
    // The job is aborted before the painter ends, as end() would otherwise complete it.
    if (result == PrintResult::aborted)
        printer->abort();
    // A failing end() replaces just a success, so an aborted job is not reported as failed.
    if (!painter.end() && result == PrintResult::printed)
        result = PrintResult::failed;
    // The frame takes input again before the abort dialog closes and before a failure message
    // opens.
    if (frameWasEnabled)
        frame->enable(true);
    abort.closeDialog(2);
    if (result != PrintResult::printed)
        reportFailure(parent, printout.title(), result);
    return result;
}

void Printer::setup(Window *parent)
{
    PrintDialogWindow dialog(parent, printer.get());
    dialog.setTitle("Printer Setup");
    dialog.dialog()->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // Choosing a printer prints nothing: the accept button says so.
    if (auto *box = dialog.dialog()->findChild<QDialogButtonBox *>())
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                b->setText("OK");
    // An accepted dialog has already put its settings in the printer, so the result isn't looked
    // at.
    dialog.execute();
}
