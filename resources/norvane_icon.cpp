/*
 * Draws the program's icon with QPainter at three sizes and registers it by name.
 */
#include <QPainter>
#include <QPixmap>

#include "platform/win/icons.h"
#include "resources/resources.h"

namespace {
// A folded news sheet with a few lines of print and a letter N.
QPixmap drawIcon(int size)
{
    QPixmap pix(size, size);
    // A new QPixmap has undefined content, so it is cleared before drawing.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates below are on a 32 by 32 grid. For size 48 the factor is 1.5, and pen widths
    // grow with it.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.2));
    p.setBrush(QColor(0xFF, 0xFF, 0xF0));
    p.drawRect(QRectF(4.5, 3.5, 23, 25));
    p.setBrush(QColor(0x00, 0x00, 0x80));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(7, 6, 10, 10));
    p.setPen(QPen(Qt::white, 1.8));
    p.drawPolyline(QPolygonF({QPointF(9.5, 14), QPointF(9.5, 8), QPointF(14.5, 14), QPointF(14.5, 8)}));
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
    for (double y : {7.5, 10.5, 13.5})
        p.drawLine(QPointF(19, y), QPointF(25, y));
    for (double y : {18.5, 21.5, 24.5})
        p.drawLine(QPointF(7, y), QPointF(25, y));
    return pix;
}
} // namespace

void registerIcons()
{
    // QPixmap needs a QGuiApplication, so this function must not be called before one exists.
    registerIconResource("Norvane", [] {
        QIcon icon;
        for (int s : {16, 32, 48})
            icon.addPixmap(drawIcon(s));
        return icon;
    });
}
