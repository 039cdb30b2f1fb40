#include "ui/list_window_standins.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "core/busy.h"
#include "net/hooks.h"
#include "news/nntp_session.h"
#include "platform/win/display_text.h"

namespace {
int listLineHeight = 0;

// The panes' place: a blank area that asks for a list window's usual size when cascaded.
class PaneArea : public QFrame {
public:
    QSize sizeHint() const override { return {480, 300}; }
};

// The accelerator commands of both list windows and the menu command each one stands for.
int acceleratorCommand(int id, bool news)
{
    switch (id) {
    case 1004: return news ? 507 : 0;
    case 1005: return news ? 508 : 0;
    case 1100: return news ? 403 : 0;
    case 1101: return news ? 508 : 0;
    case 1102: return news ? 507 : 0;
    case 1103: return news ? 504 : 0;
    case 1104: return news ? 505 : 0;
    case 1105: return 502;
    case 1106: return 501;
    case 1108: return 513;
    case 1109: return 511;
    default: return 0;
    }
}
} // namespace

ListWindowStandIn::ListWindowStandIn(MdiFrame *frame, const std::string &title, std::vector<int> g)
    : MdiChild(frame, title), grayed(std::move(g))
{
    auto *layout = new QVBoxLayout(client());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *body = new PaneArea;
    body->setAutoFillBackground(true);
    QPalette p = body->palette();
    p.setColor(QPalette::Window, Qt::white);
    body->setPalette(p);
    body->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(body, 1);
    status = new QLabel;
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->setContentsMargins(4, 1, 4, 1);
    setControlRole(status, "status");
    layout->addWidget(status);
    widget()->resize(widget()->sizeHint());
}

bool ListWindowStandIn::message(unsigned msg, uintptr_t, intptr_t lParam)
{
    if (msg != WM_USER + 100)
        return false;
    status->setText(toDisplay(lParam ? reinterpret_cast<const char *>(lParam) : ""));
    return true;
}

std::string ListWindowStandIn::statusText() const { return fromDisplay(status->text()); }

void ListWindowStandIn::focusFirstList()
{
    if (!widget())
        return;
    frame()->area()->setActiveSubWindow(static_cast<QMdiSubWindow *>(widget()));
    if (auto *body = client()->findChild<QFrame *>())
        body->setFocus(Qt::OtherFocusReason);
}

NewsWindowStandIn::NewsWindowStandIn(MdiFrame *frame) : ListWindowStandIn(frame, "News", {105, 304, 305, 306, 512})
{
    // The protocol clients learn of the busy dialog's Cancel only through this hook.
    abortHook = [] { return abortRequested; };
}

NewsWindowStandIn::~NewsWindowStandIn()
{
    abortHook = [] { return false; };
}

bool NewsWindowStandIn::command(int id)
{
    if (id == 102) {
        reconnectNews();
        return true;
    }
    if (int mapped = acceleratorCommand(id, true))
        return dispatchCommand(this, mapped);
    // The news window's own commands wait for it.
    return (id >= 301 && id <= 303) || (id >= 401 && id <= 409) || (id >= 501 && id <= 514) ||
           (id >= 601 && id <= 608) || id == 107 || id == 24321 || (id >= 1001 && id <= 1009) || id == 1107;
}

MailWindowStandIn::MailWindowStandIn(MdiFrame *frame)
    : ListWindowStandIn(frame, "Mail",
                        {102, 301, 303, 401, 402, 403, 404, 405, 406, 407, 504, 505, 506, 507, 508})
{
}

bool MailWindowStandIn::command(int id)
{
    if (int mapped = acceleratorCommand(id, false))
        return dispatchCommand(this, mapped);
    return id == 105 || (id >= 304 && id <= 306) || (id >= 501 && id <= 514) || (id >= 601 && id <= 608) ||
           id == 107 || id == 24321 || (id >= 1001 && id <= 1009) || id == 1100 || id == 1107;
}

void initListMetrics()
{
    QFontMetrics m(QFont("DejaVu Sans", 9));
    listLineHeight = m.height();
}

void createViewerFont() {}
