/*
 * Shows log lines in one read-only text window, made at the first write and reached through a
 * single pointer that the window's destructor clears. Closing hides the window and keeps its text,
 * so a later write brings it back with the earlier lines.
 */
#include "platform/win/console_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <cstdio>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "platform/win/display_text.h"

namespace {
ConsoleWindow *theConsole = nullptr;
}

ConsoleWindow::ConsoleWindow(const std::string &title) : Window(nullptr)
{
    auto *e = new QPlainTextEdit;
    attach(e);
    e->setReadOnly(true);
    e->setWindowTitle(toDisplay(title));
    QFont f("DejaVu Sans Mono");
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(9);
    e->setFont(f);
    // Beyond 5000 lines the oldest are dropped, which bounds the memory of a long run.
    e->setMaximumBlockCount(5000);
    e->resize(640, 300);
    e->setLineWrapMode(QPlainTextEdit::NoWrap);
}

ConsoleWindow::~ConsoleWindow()
{
    // Without this the next consoleWrite would use a deleted window; with it, a new one is made.
    if (theConsole == this)
        theConsole = nullptr;
}

void ConsoleWindow::write(const std::string &line)
{
    auto *e = static_cast<QPlainTextEdit *>(widget());
    if (!e)
        return;
    e->appendPlainText(toDisplay(line));
    // Scrolls to the newest line, even if the user had scrolled up.
    e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
    if (!e->isVisible())
        e->show();
}

std::vector<std::string> ConsoleWindow::lines() const
{
    std::vector<std::string> out;
    auto *e = static_cast<QPlainTextEdit *>(widget());
    if (!e)
        return out;
    for (const QString &l : e->toPlainText().split('\n'))
        out.push_back(fromDisplay(l));
    // Splitting an empty text gives one empty string, which must not count as a line. A last line
    // written empty is left out as well.
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

// Closing only hides it; the next line shows it again.
void ConsoleWindow::closeRequest()
{
    if (widget())
        widget()->hide();
}

void consoleWrite(const std::string &line)
{
    // Before the application object exists or after it is gone there is no window to write to.
    if (!qApp) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    if (!theConsole)
        theConsole = new ConsoleWindow("Norvane log");
    theConsole->write(line);
}

ConsoleWindow *consoleWindow() { return theConsole; }
