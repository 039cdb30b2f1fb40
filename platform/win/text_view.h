#pragma once
// A custom-painted view with scroll bars and a scroller: the position, unit sizes, ranges and
// page sizes in units. The scroller does not shift the drawing origin: the owner's paint handler
// applies the offsets itself. While a mouse button is held with the pointer outside the view,
// the scroller scrolls towards it on a timer (its automatic mode).

#include <QAbstractScrollArea>
#include <QString>

class QTimer;

struct TextPosition {
    int column = 0;
    int line = 0;
};

class TextView : public QAbstractScrollArea {
public:
    explicit TextView(QWidget *parent = nullptr);

    int xPos() const { return xPosition; }
    int yPos() const { return yPosition; }
    int xUnit() const { return xUnitSize; }
    int yUnit() const { return yUnitSize; }
    int xRange() const { return xRangeValue; }
    int yRange() const { return yRangeValue; }
    int xPage() const { return xPageSize; }
    int yPage() const { return yPageSize; }

    void setUnits(int x, int y);
    void setRanges(int x, int y);
    // Page sizes from the client area: (size + 1) div unit - 1.
    void recalcPageSizes();
    // Clamped to 0 .. range; repaints what moved.
    void scrollTo(int x, int y);
    void scrollBy(int dx, int dy) { scrollTo(xPosition + dx, yPosition + dy); }
    bool autoMode() const { return true; }

    // What the automation channel reads and where it points the mouse.
    virtual int shownLineCount() const { return 0; }
    virtual QString shownLine(int index) const { return {}; }
    virtual TextPosition caretPosition() const { return {}; }
    virtual TextPosition anchorPosition() const { return {}; }
    // The point in the viewport at which a click lands on the text position; false when the
    // position is not on the visible page.
    virtual bool pointOf(TextPosition at, QPoint &point) const { return false; }

protected:
    // Handlers of the owner. Paint gets the viewport's painter and the rectangle to draw.
    virtual void paintView(QPainter &painter, const QRect &rect) {}
    // True when the key was handled.
    virtual bool keyDown(int key, Qt::KeyboardModifiers mods) { return false; }
    virtual void buttonDown(Qt::MouseButton button, QPoint at) {}
    // The pointer moved while the button is held (also after an automatic scroll).
    virtual void buttonDrag(Qt::MouseButton button, QPoint at) {}
    virtual void buttonUp(Qt::MouseButton button, QPoint at) {}
    virtual void sizeChanged() {}

    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void autoScrollStep();
    void syncBars();

    int xPosition = 0, yPosition = 0;
    int xUnitSize = 8, yUnitSize = 16;
    int xRangeValue = 0, yRangeValue = 0;
    int xPageSize = 0, yPageSize = 0;
    bool syncing = false;
    Qt::MouseButton held = Qt::NoButton;
    QPoint lastPointer;
    QTimer *autoScroll;
};
