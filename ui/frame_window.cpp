#include "ui/frame_window.h"

#include <QApplication>
#include <QWidget>

#include "core/ask.h"
#include "core/busy.h"
#include "core/settings.h"
#include "core/status.h"
#include "net/hooks.h"
#include "net/network_start.h"
#include "news/nntp_session.h"
#include "platform/win/event_loop.h"
#include "platform/win/help_viewer.h"
#include "platform/win/icons.h"
#include "platform/win/message_box.h"
#include "resources/command_ids.h"
#include "ui/article_printout.h"
#include "ui/busy_dialog.h"
#include "ui/compose_window.h"
#include "ui/input_dialog.h"
#include "ui/mail_window.h"
#include "ui/news_window.h"
#include "ui/save_settings_command.h"
#include "ui/setup_dialogs.h"
#include "ui/view_checks.h"

namespace {
std::string helpFilePath() { return programDirectory + "WINNORVA.HLP"; }

// The window the user works in: a dialog or other top-level window when one has the focus, else
// the frame's active child.
Window *focusedWindow(MdiFrame *frame)
{
    Window *w = activeWindow();
    if ((!w || w == frame) && frame->activeChild())
        w = frame->activeChild();
    return w;
}

void helpRequest(FrameWindow *frame, int id)
{
    const std::string file = helpFilePath();
    switch (id) {
    case cmHelpIndex: {
        // F1 and Help/Index: the topic of the focused window when it has one, else the index.
        Window *w = focusedWindow(frame);
        if (w && w != frame && helpHasKeyword(file, w->title()))
            winHelp(frame, file, HELP_KEY, w->title());
        else
            winHelp(frame, file, HELP_INDEX);
        break;
    }
    case cmHelpKeyboard: winHelp(frame, file, HELP_KEY, "keyboard"); break;
    case cmHelpCommands: winHelp(frame, file, HELP_KEY, "commands"); break;
    case cmHelpButtons: winHelp(frame, file, HELP_KEY, "buttons"); break;
    case cmHelpProcedures: winHelp(frame, file, HELP_KEY, "procedures"); break;
    case cmHelpUsingHelp: winHelp(frame, file, HELP_HELPONHELP); break;
    }
}
// Stands in for chooseViewerFont of the article viewer.
void chooseViewerFontStandIn() {}
} // namespace

std::string aboutText()
{
    return "Norvane for Windows 1.0 Rev B final beta #4\r\r"
           "Copyright (c) the Norvane developers. Free to use and to pass on.";
}

FrameWindow::FrameWindow() : MdiFrame("Norvane News Reader", "News_menu", "accelerators_1", 6)
{
    widget()->resize(800, 600);
    // The class icon, which the children and dialogs show too.
    QApplication::setWindowIcon(loadIcon("Norvane"));
    widget()->setWindowIcon(loadIcon("Norvane"));
    statusHook = [this](const std::string &text) {
        sendMessage(this, WM_STATUS_TEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
    };
    errorHook = [](const std::string &text) {
        if (!text.empty())
            messageBox(nullptr, text, "Norvane Error", MB_OK | MB_ICONEXCLAMATION);
    };
    questionHook = [this](const std::string &text, const std::string &caption, unsigned flags) {
        // Behind the busy dialog the frame is disabled, and a box it owned could not be answered.
        return messageBox(isEnabled() ? this : nullptr, text, caption, flags);
    };
    inputHook = [this](const std::string &prompt, const std::string &caption, std::string &value) {
        // The POP password is the one secret asked for this way.
        return inputDialog(this, caption, prompt, value, 255, caption == "POP password");
    };
    setBusyOwner(this);
    createPrinter();
    auto *news = new NewsWindow(this);
    auto *mail = new MailWindow(this);
    news->setMailWindow(mail);
    newsWindow = news;
    mailWindow = mail;
}

FrameWindow::~FrameWindow()
{
    setBusyOwner(nullptr);
    questionHook = nullptr;
    inputHook = nullptr;
    statusHook = [](const std::string &) {};
    errorHook = [](const std::string &text) { statusHook(text); };
    newsWindow = nullptr;
    mailWindow = nullptr;
    freePrinter();
}

void FrameWindow::showAndStart()
{
    if (settings.windowPlacementGiven) {
        setWindowPlacement(this, settings.windowPlacement);
        show(settings.windowPlacement[1] == SW_HIDE ? int(SW_SHOWNORMAL) : int(settings.windowPlacement[1]));
    } else {
        show(SW_SHOWNORMAL);
    }
    if (mailWindow)
        mailWindow->show(SW_SHOWNORMAL);
    if (newsWindow)
        newsWindow->show(SW_SHOWNORMAL);
    widget()->activateWindow();
    postMessage(handle(), WM_DEFERRED_START);
}

void FrameWindow::aboutBox() { messageBox(this, aboutText(), "Norvane", MB_OK); }

void FrameWindow::deferredStart()
{
    if (newsWindow)
        newsWindow->show(SW_SHOWMAXIMIZED);
    dispatchCommand(this, cmAbout);
    bool firstRun = groupFilePath.empty();
    // A first run asks for the servers, showing what the settings sources already name.
    if (firstRun) {
        runSetupDialog(this);
        runNetworkSetupDialog(this);
    }
    networkUp = networkStart(netSettings.myip);
    if (!networkUp) {
        showError("No packet driver loaded");
    } else {
        if (Application *app = Application::instance())
            app->setIdleTimer(true);
        showBusy("Connecting", true);  // Cancel ends a wait for a server that does not answer
        bool connected = openNews();
        hideBusy();
        // Without a server there is no group list to offer: the open has said why already.
        if (firstRun && connected && newsWindow)
            dispatchCommand(newsWindow, cmSubscribe);
        if (newsWindow)
            newsWindow->focusFirstList();
    }
    setViewFlagChecks(menu());
}

bool FrameWindow::command(int id)
{
    switch (id) {
    case cmSetup:
        if (!settings.protectMode)
            runSetupDialog(this);
        return true;
    case cmNetworkSetup:
        if (!settings.protectMode)
            runNetworkSetupDialog(this);
        return true;
    case cmExit:
        widget()->close();
        return true;
    case cmSaveSettings:
        saveSettings();
        return true;
    case cmPrinterSetup:
        printerSetup(this);
        return true;
    case cmFont:
        chooseViewerFontStandIn();
        return true;
    case cmTile:
        tileChildren();
        return true;
    case cmCascade:
        cascadeChildren();
        return true;
    case cmHelpIndex:
    case cmHelpKeyboard:
    case cmHelpCommands:
    case cmHelpProcedures:
    case cmHelpUsingHelp:
    case cmHelpButtons:
        helpRequest(this, id);
        return true;
    case cmAbout:
        aboutBox();
        return true;
    default:
        return MdiFrame::command(id);
    }
}

bool FrameWindow::message(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == WM_STATUS_TEXT) {
        // Every child window with a window, the busy dialog among them.
        for (Window *w : children())
            if (w->widget())
                sendMessage(w, WM_STATUS_TEXT, wParam, lParam);
        return true;
    }
    if (msg == WM_DEFERRED_START) {
        deferredStart();
        return true;
    }
    return false;
}

bool FrameWindow::canClose()
{
    for (Window *w : children())
        if (w != newsWindow && w != mailWindow && w->kind() == WindowKind::mdi && !w->canClose())
            return false;
    if (!shutDownDone) {
        // With Cancel: a server that never answers QUIT must not keep the program from ending.
        showBusy("Disconnecting", true);
        closeNews();
        hideBusy();
        saveSettings();
        networkStop();
        if (Application *app = Application::instance())
            app->setIdleTimer(false);
        shutDownDone = true;
    }
    winHelp(this, helpFilePath(), HELP_QUIT);
    return true;
}

void FrameWindow::childActivated(MdiChild *child)
{
    auto *list = dynamic_cast<ChildWindow *>(child);
    bool compose = dynamic_cast<ComposeWindow *>(child) != nullptr;
    if ((!list && !compose) || !menu())
        return;
    for (const MenuEntry &e : menu()->entries())
        if (e.id && e.id < firstChildWindowId)
            menu()->enableMenuItem(e.id, true);
    for (int id : list ? list->grayedCommands() : ComposeWindow::grayedCommands())
        menu()->enableMenuItem(id, false);
    if (auto *news = dynamic_cast<NewsWindow *>(child))
        checkItemOrder(menu(), news->itemOrder);
    else if (auto *mail = dynamic_cast<MailWindow *>(child))
        checkItemOrder(menu(), mail->itemOrderCommand());
}
