#include "ui/child_window.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "platform/win/display_text.h"

ListMetrics listMetrics;

void initListMetrics()
{
    int h = QFontMetrics(QApplication::font()).height();
    listMetrics.titleHeight = h + 2;
    listMetrics.buttonHeight = h + 4;
    listMetrics.buttonWidth = 4 * listMetrics.buttonHeight;
    listMetrics.editRowHeight = 3 * h / 2;
}

namespace {
// Runs the layout whenever the client area changes size.
class SizeWatch : public QObject {
public:
    SizeWatch(QObject *parent, ChildWindow *w) : QObject(parent), window(w) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            window->relayout();
        return false;
    }
    ChildWindow *window;
};
} // namespace

ChildWindow::ChildWindow(MdiFrame *frame, const std::string &title) : MdiChild(frame, title)
{
    if (listMetrics.titleHeight == 0)
        initListMetrics();
    buttonBar.reserve(10);
    grayed.reserve(10);
    statusLine = new QLabel(client());
    statusLine->setFrameStyle(QFrame::Box | QFrame::Plain);
    // The lower margin keeps a new text's repaint off the viewer's frame line the box sits on.
    statusLine->setContentsMargins(3, 0, 3, 1);
    setControlRole(statusLine, "status");
    positionLabel = new QLabel(client());
    positionLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
    positionLabel->setAlignment(Qt::AlignCenter);
    setControlRole(positionLabel, "position");
    // Opaque, so that a new text repaints the label alone and not the window beneath it.
    statusLine->setAutoFillBackground(true);
    positionLabel->setAutoFillBackground(true);
    client()->installEventFilter(new SizeWatch(client(), this));
    widget()->resize(400, 300);
}

void ChildWindow::addButton(int id, const std::string &text, int command)
{
    if (command == 0)
        command = id;
    auto *b = new QPushButton(toDisplay(text), client());
    // Opaque in the window's own colour (its corners look as before), so that the press and the
    // release repaint the button alone and not the window beneath it.
    b->setBackgroundRole(QPalette::Window);
    b->setAutoFillBackground(true);
    setControlId(b, id);
    QObject::connect(b, &QPushButton::clicked, b, [this, id, command] {
        // A button of its own command runs it; the others go to the window's button handler.
        if (command != id)
            dispatchCommand(this, command);
        else
            buttonClicked(id);
    });
    buttonBar.push_back(b);
    b->show();
    relayout();
}

void ChildWindow::buttonClicked(int id) { dispatchCommand(this, id); }

void ChildWindow::grayCommand(int id) { grayed.push_back(id); }

void ChildWindow::setPositionText(const std::string &text) { positionLabel->setText(toDisplay(text)); }

bool ChildWindow::message(unsigned msg, uintptr_t, intptr_t lParam)
{
    if (msg != WM_USER + 100)
        return false;
    statusLine->setText(toDisplay(lParam ? reinterpret_cast<const char *>(lParam) : ""));
    return true;
}

std::string ChildWindow::statusText() const { return fromDisplay(statusLine->text()); }
std::string ChildWindow::positionText() const { return fromDisplay(positionLabel->text()); }

void ChildWindow::relayout()
{
    const ListMetrics &m = listMetrics;
    int W = client()->width(), H = client()->height();
    int n = static_cast<int>(buttonBar.size());
    int perRow = std::max(1, std::min(W / m.buttonWidth, n));
    int rows = (n + perRow - 1) / perRow;
    // Fixed sizes: a label of no fixed size asks its parent for a new layout at every text it
    // gets, and the MDI child answers each request by measuring its title again and repainting
    // its frame.
    statusLine->setFixedSize(std::max(0, W - m.buttonWidth + 2), m.titleHeight + 2);
    statusLine->move(-1, -1);
    positionLabel->setFixedSize(m.buttonWidth + 1, m.titleHeight + 2);
    positionLabel->move(W - m.buttonWidth, -1);
    for (int i = 0; i < n; ++i)
        buttonBar[i]->setGeometry((i % perRow) * m.buttonWidth, H - (rows - i / perRow) * m.buttonHeight,
                                  m.buttonWidth, m.buttonHeight);
    if (!widget()->isMinimized())
        layoutBody(W, H - rows * m.buttonHeight);
}
