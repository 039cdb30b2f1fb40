/*
 * Scrolls a viewport in whole units of a set pixel size and turns Qt's paint, key and mouse events
 * into calls such as paintView, keyDown and buttonDrag. The stored position leads and the scroll
 * bars mirror it: syncBars writes it to them, and moves of the bars by the user come back through
 * scrollContentsBy to scrollTo. One mouse button at a time is followed, and a timer keeps
 * scrolling while it is dragged outside the viewport.
 */
#include "platform/win/text_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

TextView::TextView(QWidget *parent) : QAbstractScrollArea(parent), autoScroll(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(true);
    autoScroll->setInterval(50);
    QObject::connect(autoScroll, &QTimer::timeout, this, [this] { autoScrollStep(); });
}

void TextView::setUnits(int x, int y)
{
    // At least 1, because recalcPageSizes divides by the units.
    xUnitSize = std::max(1, x);
    yUnitSize = std::max(1, y);
}

void TextView::setRanges(int x, int y)
{
    xRangeValue = std::max(0, x);
    yRangeValue = std::max(0, y);
    // A smaller range pulls the position back inside: at 80 with a new range of 50, the view moves
    // to 50.
    int nx = std::min(xPosition, xRangeValue), ny = std::min(yPosition, yRangeValue);
    if (nx != xPosition || ny != yPosition) {
        xPosition = nx;
        yPosition = ny;
        viewport()->update();
    }
    syncBars();
}

void TextView::recalcPageSizes()
{
    QSize s = viewport()->size();
    // 399 pixels at 8 a unit give 400 / 8 - 1 = 49; a width of 3 gives 0, not -1.
    xPageSize = std::max(0, (s.width() + 1) / xUnitSize - 1);
    yPageSize = std::max(0, (s.height() + 1) / yUnitSize - 1);
    syncBars();
}

void TextView::scrollTo(int x, int y)
{
    x = std::clamp(x, 0, xRangeValue);
    y = std::clamp(y, 0, yRangeValue);
    if (x == xPosition && y == yPosition)
        return;
    // Contents move against the position: going from 10 to 12 at 16 pixels a unit gives dy = -32,
    // upwards. While old pixels stay in view they are shifted, and just the uncovered strip needs
    // painting.
    int dx = (xPosition - x) * xUnitSize, dy = (yPosition - y) * yUnitSize;
    xPosition = x;
    yPosition = y;
    QSize s = viewport()->size();
    if (std::abs(dx) < s.width() && std::abs(dy) < s.height())
        viewport()->scroll(dx, dy);
    else
        viewport()->update();
    syncBars();
}

void TextView::syncBars()
{
    // Setting one bar calls scrollContentsBy at once, while the other may still hold its old
    // value; without the flag scrollTo would take that value as the position.
    syncing = true;
    horizontalScrollBar()->setRange(0, xRangeValue);
    horizontalScrollBar()->setPageStep(std::max(1, xPageSize));
    horizontalScrollBar()->setValue(xPosition);
    verticalScrollBar()->setRange(0, yRangeValue);
    verticalScrollBar()->setPageStep(std::max(1, yPageSize));
    verticalScrollBar()->setValue(yPosition);
    syncing = false;
}

void TextView::scrollContentsBy(int, int)
{
    // The bars moved by the user: take their values as the position.
    if (!syncing)
        scrollTo(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Nothing drawn here depends on the focus (the style's frame neither), so a focus change repaints
// nothing: the default repaint of the whole widget takes the scroll bars with it, and on a busy
// machine their repaint costs more than reading the next article.
void TextView::focusInEvent(QFocusEvent *) {}

void TextView::focusOutEvent(QFocusEvent *) {}

void TextView::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    paintView(p, e->rect());
}

void TextView::keyPressEvent(QKeyEvent *e)
{
    if (keyDown(e->key(), e->modifiers()))
        e->accept();
    else
        e->ignore();
}

void TextView::mousePressEvent(QMouseEvent *e)
{
    // The first button pressed owns the drag; another one is ignored until it is released.
    if (held != Qt::NoButton || (e->button() != Qt::LeftButton && e->button() != Qt::RightButton))
        return;
    held = e->button();
    lastPointer = e->position().toPoint();
    buttonDown(held, lastPointer);
}

void TextView::mouseMoveEvent(QMouseEvent *e)
{
    if (held == Qt::NoButton)
        return;
    lastPointer = e->position().toPoint();
    if (viewport()->rect().contains(lastPointer))
        autoScroll->stop();
    else if (!autoScroll->isActive())
        autoScroll->start();
    buttonDrag(held, lastPointer);
}

void TextView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != held)
        return;
    autoScroll->stop();
    Qt::MouseButton b = held;
    // The hold ends before buttonUp runs, so a move arriving during that call isn't taken as a
    // drag.
    held = Qt::NoButton;
    buttonUp(b, e->position().toPoint());
}

void TextView::autoScrollStep()
{
    if (held == Qt::NoButton) {
        autoScroll->stop();
        return;
    }
    QRect r = viewport()->rect();
    int dx = lastPointer.x() < r.left() ? -1 : lastPointer.x() > r.right() ? 1 : 0;
    int dy = lastPointer.y() < r.top() ? -1 : lastPointer.y() > r.bottom() ? 1 : 0;
    scrollBy(dx, dy);
    // The pointer may rest while the contents move under it, so the drag is sent again from its
    // last place.
    buttonDrag(held, lastPointer);
}

void TextView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    sizeChanged();
}
