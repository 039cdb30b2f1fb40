/*
 * Shows article lines in a scrolling pane, in the viewer font or a fixed pitch one, with a mouse
 * selection that can be copied. Text comes in through replaceText, which remeasures it and resets
 * the scroll position and the selection; a change of font has to go through recalcExtent as well.
 * Painting, hit testing and partial repaints share the cached Extents, so that a column means the
 * same pixel in each. The selection lives in anchor and caret, in either order, and some keys
 * become notifications to the owning window.
 */
#include "ui/article_viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "core/settings.h"
#include "platform/win/display_text.h"
#include "platform/win/font_dialog.h"
#include "platform/win/window.h"

// Setting this repaints nothing by itself: line widths were measured in the other font, so
// refreshAll has to follow.
bool fixedPitchView = false;

namespace {

QFont viewerFontValue;
bool viewerFontMade = false;

QFont withoutKerning(QFont f)
{
    // Runs are placed by their measured extents; kerning inside a run would drift from them.
    f.setKerning(false);
    return f;
}

QFont fixedPitchFont()
{
    QFont f("DejaVu Sans Mono");
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(std::max(1, QFontMetrics(QApplication::font()).height() - 2));
    return withoutKerning(f);
}

// A zero height or weight and an empty face name keep the value of the application font. Unlike in
// fontForDevice, a positive height is used as the character size too.
QFont fontFromLogFont(const LogFont &lf)
{
    QFont f = QApplication::font();
    if (!lf.faceName.empty() && lowerCase(lf.faceName) != "system")
        f.setFamily(toDisplay(lf.faceName));
    if (lf.height != 0)
        f.setPixelSize(std::abs(lf.height));
    if (lf.weight > 0)
        f.setWeight(lf.weight >= 600 ? QFont::Bold : QFont::Normal);
    f.setItalic(lf.italic);
    f.setUnderline(lf.underline);
    f.setStrikeOut(lf.strikeOut);
    if (lf.pitchAndFamily & 1)
        f.setFixedPitch(true);
    return withoutKerning(f);
}

// Pixel extents of texts in one font: the advance of each character, summed, in fractions of a
// pixel as the text is laid out when drawn (rounded advances would drift from the drawn text by
// a character over a line). Kept per font so that measuring a long article looks each character
// up once.
class Extents {
public:
    explicit Extents(const QFont &font) : metrics(font)
    {
        for (int c = 0; c < 128; ++c)
            ascii[c] = metrics.horizontalAdvance(QChar(c));
    }
    qreal of(QChar c)
    {
        if (c.unicode() < 128)
            return ascii[c.unicode()];
        auto it = other.find(c.unicode());
        if (it != other.end())
            return it->second;
        qreal w = metrics.horizontalAdvance(c);
        other.emplace(c.unicode(), w);
        return w;
    }
    qreal of(const QString &s, int from, int to)
    {
        qreal w = 0;
        for (int i = from; i < to; ++i)
            w += of(s[i]);
        return w;
    }
    // The whole line; ASCII bytes without conversion.
    qreal ofLine(const std::string &bytes)
    {
        qreal w = 0;
        for (unsigned char b : bytes) {
            // One byte above 127 sends the whole line through toDisplay, since bytes and
            // characters need not match then; the sum so far is dropped.
            if (b >= 128) {
                QString s = toDisplay(bytes);
                return of(s, 0, static_cast<int>(s.size()));
            }
            w += ascii[b];
        }
        return w;
    }

    QFontMetricsF metrics;

private:
    std::array<qreal, 128> ascii{};
    std::unordered_map<char16_t, qreal> other;
};

// Only the last font is kept. A call with another font destroys the Extents an earlier call
// returned, so the reference must not be held across such a call.
Extents &extentsFor(const QFont &font)
{
    static QFont cachedFont;
    static std::unique_ptr<Extents> cached;
    if (!cached || cachedFont != font || cachedFont.pixelSize() != font.pixelSize()) {
        cached = std::make_unique<Extents>(font);
        cachedFont = font;
    }
    return *cached;
}

LogFont logFontFrom(const QFont &f)
{
    // Starts from the stored settings so that fields not set below, such as pitchAndFamily, keep
    // their value. For 10 points the height is (10 * 96 + 36) / 72 = 13 pixels, stored as -13.
    LogFont lf = settings.viewerFont;
    lf.faceName = fromDisplay(f.family());
    // Points at the screen's 96 dots per inch, as a character height (negative).
    int pixels = f.pointSize() > 0 ? (f.pointSize() * 96 + 36) / 72 : f.pixelSize();
    lf.height = static_cast<int16_t>(-std::max(1, pixels));
    lf.width = 0;
    lf.weight = static_cast<int16_t>(f.bold() ? 700 : 400);
    lf.italic = f.italic();
    lf.underline = f.underline();
    lf.strikeOut = f.strikeOut();
    return lf;
}

bool before(TextPosition a, TextPosition b) { return a.line < b.line || (a.line == b.line && a.column < b.column); }

} // namespace

void createViewerFont()
{
    viewerFontValue = fontFromLogFont(settings.viewerFont);
    viewerFontMade = true;
}

const QFont &viewerFontObject()
{
    if (!viewerFontMade)
        createViewerFont();
    return viewerFontValue;
}

QColor viewerTextColour()
{
    // Red is in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue. chooseViewerFont
    // packs the colour the same way.
    uint32_t c = settings.viewerColour;
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

ArticleViewer::ArticleViewer(QWidget *parent) : TextView(parent)
{
    setControlId(this, viewerControlId);
    setControlRole(this, "viewer");
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setUnits(8, 16);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
    viewport()->setPalette(p);
}

bool ArticleViewer::chooseViewerFont()
{
    FontChoice choice{viewerFontObject(), viewerTextColour()};
    if (!chooseFontDialog(Window::fromWidget(this), choice))
        return false;
    // The settings are written first because createViewerFont reads them, and recalcExtent then
    // measures with the new font.
    settings.viewerFont = logFontFrom(choice.font);
    QColor c = choice.colour;
    settings.viewerColour = static_cast<uint32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
    createViewerFont();
    recalcExtent(true);
    viewport()->update();
    return true;
}

void ArticleViewer::refreshAll()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *v = dynamic_cast<ArticleViewer *>(w)) {
            v->recalcExtent(true);
            v->viewport()->update();
        }
}

QFont ArticleViewer::displayFont() const { return fixedPitchView ? fixedPitchFont() : viewerFontObject(); }

QRect ArticleViewer::textArea() const
{
    if (lines <= 0)
        return {};
    // Two more columns and a row for glyphs that reach past their advance or below their line.
    return QRect(0, 0, textLeft() + (widest + 2) * xUnit(), (lines - yPos() + 1) * yUnit()) & viewport()->rect();
}

void ArticleViewer::replaceText(Collection<ArticleLine> *text)
{
    // A new text shown from the top left repaints only what the old one and the new one cover:
    // the rest of the pane is background already, and filling all of it again cost more than
    // drawing a short article.
    const bool atOrigin = xPos() == 0 && yPos() == 0;
    // Taken before shown and the extents change; afterwards the area of the old text could no
    // longer be worked out.
    const QRect before = textArea();
    // Null keeps the old collection pointer: clearText has emptied that collection, so it measures
    // as no lines.
    if (text)
        shown = text;
    scrollTo(0, 0);
    recalcExtent(true);
    if (atOrigin)
        viewport()->update(before | textArea());
    else
        viewport()->update();
    anchor = caret = {};
}

void ArticleViewer::setText(Collection<ArticleLine> &text)
{
    replaceText(&text);
    article = nullptr;
}

void ArticleViewer::setArticle(Article &a)
{
    setText(a.lines);
    // setText resets article to null, so the pointer has to be set after it.
    article = &a;
}

void ArticleViewer::clearText()
{
    // This empties the collection the caller passed in, not a copy of it.
    if (shown)
        shown->freeAll();
    replaceText(nullptr);
}

// With measure false the last widest and lines are kept, and only units, page sizes and ranges are
// worked out anew. The units follow the viewer font even when the fixed pitch font is shown.
void ArticleViewer::recalcExtent(bool measure)
{
    QFontMetrics vm(viewerFontObject());
    setUnits(std::max(1, vm.averageCharWidth()), std::max(1, vm.height()));
    if (measure && shown && shown->count() > 0) {
        Extents &e = extentsFor(displayFont());
        qreal largest = 0;
        for (int i = 0; i < shown->count(); ++i)
            largest = std::max(largest, e.ofLine(shown->at(i).text));
        // Rounded up to whole units: 641.3 pixels at a unit of 8 give (642 + 7) / 8 = 81 columns.
        widest = (static_cast<int>(std::ceil(largest)) + xUnit() - 1) / xUnit();
        lines = shown->count();
    } else if (measure) {
        widest = 0;
        lines = 0;
    }
    recalcPageSizes();
    setRanges(std::max(0, widest - xPage() - 1), std::max(0, lines - yPage() - 1));
}

QString ArticleViewer::shownLine(int index) const
{
    return shown && index >= 0 && index < shown->count() ? toDisplay(shown->at(index).text) : QString();
}

void ArticleViewer::paintView(QPainter &p, const QRect &rect)
{
    if (!shown || shown->count() == 0)
        return;
    QFont font = displayFont();
    p.setFont(font);
    Extents &e = extentsFor(font);
    int unit = yUnit();
    int first = std::clamp(rect.top() / unit + yPos(), 0, shown->count() - 1);
    // Rounded up so that a line only partly inside the rectangle is painted too.
    int last = std::clamp((rect.bottom() + 1 + unit - 1) / unit + yPos(), 0, shown->count() - 1);
    TextPosition start = before(caret, anchor) ? caret : anchor, end = before(caret, anchor) ? anchor : caret;
    QColor text = viewerTextColour(), window = viewport()->palette().color(QPalette::Window);
    qreal ascent = e.metrics.ascent();
    for (int i = first; i <= last; ++i) {
        QString s = toDisplay(shown->at(i).text);
        int n = static_cast<int>(s.size());
        // The line is cut into an unselected lead, a selected part and the rest; these defaults
        // mean nothing selected. A selection from column 5 to 9 within a line of 20 characters
        // gives lead 5, sel 4 and a rest of 11.
        int lead = n, sel = 0;
        if (start.line < i && i < end.line) {
            lead = 0;
            sel = n;
        } else if (i == start.line && i == end.line) {
            lead = std::clamp(start.column, 0, n);
            sel = std::clamp(end.column - start.column, 0, n - lead);
        } else if (i == start.line) {
            lead = std::clamp(start.column, 0, n);
            sel = n - lead;
        } else if (i == end.line) {
            lead = 0;
            sel = std::clamp(end.column, 0, n);
        }
        qreal x = textLeft();
        int y = unit * (i - yPos());
        // Each call moves x on by the width it drew, so the three runs have to be called from left
        // to right.
        auto run = [&](int from, int count, bool selected) {
            if (count <= 0)
                return;
            qreal w = e.of(s, from, from + count);
            if (selected) {
                p.fillRect(QRectF(x, y, w, unit), text);
                p.setPen(window);
            } else {
                p.setPen(text);
            }
            p.drawText(QPointF(x, y + ascent), s.mid(from, count));
            x += w;
        };
        run(0, lead, false);
        run(lead, sel, true);
        run(lead + sel, n - lead - sel, false);
    }
}

int ArticleViewer::columnAt(int line, int x) const
{
    if (!shown || line < 0 || line >= shown->count() || x < 0)
        return 0;
    QString s = toDisplay(shown->at(line).text);
    Extents &e = extentsFor(displayFont());
    // Finds the smallest column whose extent reaches x. With characters 10 pixels wide, x = 10
    // gives column 1 and x = 14 gives column 2; past the end it is the line length.
    qreal w = 0;
    for (int k = 0; k < s.size(); ++k) {
        if (w >= x)
            return k;
        w += e.of(s[k]);
    }
    return static_cast<int>(s.size());
}

TextPosition ArticleViewer::positionAt(QPoint at) const
{
    int line = at.y() / yUnit() + yPos();
    // Division truncates towards zero, so points above the pane need a correction: with a unit of
    // 16, y = -1 gives -16 / 16 = -1, the line above the first visible one. The line may lie
    // outside the text, and columnAt then answers 0.
    if (at.y() < 0)
        line = (at.y() - yUnit() + 1) / yUnit() + yPos();
    return {columnAt(line, at.x() - textLeft()), line};
}

// Fails when the line is scrolled out or beyond the text, or the column is outside the pane's
// width. The point lies at half the line's height, so positionAt finds the same line again.
bool ArticleViewer::pointOf(TextPosition at, QPoint &point) const
{
    if (!shown || at.line < yPos() || at.line > yPos() + yPage() || at.line >= shown->count())
        return false;
    QString s = toDisplay(shown->at(at.line).text);
    int col = std::clamp(at.column, 0, static_cast<int>(s.size()));
    // Rounded down: the smallest column whose extent reaches the point is then this one.
    int x = textLeft() + static_cast<int>(std::floor(extentsFor(displayFont()).of(s, 0, col)));
    if (x < 0 || x >= viewport()->width())
        return false;
    point = QPoint(x, (at.line - yPos()) * yUnit() + yUnit() / 2);
    return true;
}

void ArticleViewer::repaintLine(int line)
{
    viewport()->update(0, (line - yPos()) * yUnit(), viewport()->width(), yUnit());
}

void ArticleViewer::repaintColumns(int line, int from, int to)
{
    if (from == to)
        return;
    if (from > to)
        std::swap(from, to);
    QString s = shown && line >= 0 && line < shown->count() ? toDisplay(shown->at(line).text) : QString();
    Extents &e = extentsFor(displayFont());
    int n = static_cast<int>(s.size());
    // The left edge is rounded down and the right edge up, so a character that ends within a pixel
    // is covered. A change that reaches the line's end is repainted to the edge of the pane.
    int x0 = textLeft() + static_cast<int>(std::floor(e.of(s, 0, std::clamp(from, 0, n))));
    int x1 = to >= n ? viewport()->width() : textLeft() + static_cast<int>(std::ceil(e.of(s, 0, std::clamp(to, 0, n))));
    viewport()->update(x0, (line - yPos()) * yUnit(), x1 - x0 + 1, yUnit());
}

void ArticleViewer::selectRange(int anchorColumn, int anchorLine, int caretColumn, int caretLine)
{
    // Lines passed over change wholly; on the end lines only the span between old and new column.
    while (anchor.line != anchorLine) {
        repaintLine(anchor.line);
        anchor.line += anchor.line < anchorLine ? 1 : -1;
        repaintLine(anchor.line);
    }
    while (caret.line != caretLine) {
        repaintLine(caret.line);
        caret.line += caret.line < caretLine ? 1 : -1;
        repaintLine(caret.line);
    }
    repaintColumns(caret.line, caret.column, caretColumn);
    repaintColumns(anchor.line, anchor.column, anchorColumn);
    caret.column = caretColumn;
    anchor.column = anchorColumn;
}

void ArticleViewer::copySelection()
{
    if (!shown)
        return;
    TextPosition start = before(caret, anchor) ? caret : anchor, end = before(caret, anchor) ? anchor : caret;
    // positionAt can give lines above or below the text, so both ends are brought into it before
    // indexing.
    start.line = std::max(start.line, 0);
    end.line = std::min(end.line, shown->count() - 1);
    // The platform's clipboard text block holds at most 65280 characters: whole lines only.
    constexpr qsizetype limit = 65280;
    QString block;
    for (int i = start.line; i <= end.line; ++i) {
        QString s = toDisplay(shown->at(i).text);
        int n = static_cast<int>(s.size());
        int from = i == start.line ? std::clamp(start.column, 0, n) : 0;
        int to = i == end.line ? std::clamp(end.column, 0, n) : n;
        QString part = to > from ? s.mid(from, to - from) : QString();
        // Stops before the line that would reach the limit, its two end-of-line characters
        // counted. If that is already the first line, the clipboard keeps its old content.
        if (block.size() + part.size() + 2 >= limit)
            break;
        block += part;
        block += "\r\n";
    }
    if (block.isEmpty())
        return;
    QApplication::clipboard()->setText(block);
}

void ArticleViewer::notifyOwner(int code)
{
    if (Window *w = Window::fromWidget(parentWidget()))
        dispatchNotify(w, viewerControlId, code);
}

// True means the key is used up. A page key at the end of the scroll range asks the owner for the
// neighbouring item instead; with a range of 0, as for a short article, both page keys do so at
// once.
bool ArticleViewer::keyDown(int key, Qt::KeyboardModifiers mods)
{
    bool ctrl = mods & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Escape: notifyOwner(VN_ESCAPE); return true;
    case Qt::Key_PageUp:
        if (yPos() == 0)
            notifyOwner(VN_PREVIOUSITEM);
        else
            scrollBy(0, -std::max(1, yPage()));
        return true;
    case Qt::Key_PageDown:
        if (yPos() == yRange())
            notifyOwner(VN_NEXTITEM);
        else
            scrollBy(0, std::max(1, yPage()));
        return true;
    case Qt::Key_End:
        if (ctrl)
            scrollTo(xPos(), yRange());
        else
            scrollTo(xRange(), yPos());
        return true;
    case Qt::Key_Home:
        if (ctrl)
            scrollTo(xPos(), 0);
        else
            scrollTo(0, yPos());
        return true;
    case Qt::Key_Left: scrollBy(-1, 0); return true;
    case Qt::Key_Right: scrollBy(1, 0); return true;
    case Qt::Key_Up: scrollBy(0, -1); return true;
    case Qt::Key_Down: scrollBy(0, 1); return true;
    case Qt::Key_Insert:
        if (ctrl)
            copySelection();
        return true;
    case Qt::Key_Delete: notifyOwner(VN_DELETE); return true;
    case Qt::Key_F3: return true;
    default: break;
    }
    // Typed characters are ignored; the rest (accelerators) goes on.
    return false;
}

void ArticleViewer::buttonDown(Qt::MouseButton button, QPoint at)
{
    setFocus(Qt::MouseFocusReason);
    // Outside autoMode a click only takes the focus, and the selection stays.
    if (button != Qt::LeftButton || !autoMode())
        return;
    TextPosition p = positionAt(at);
    // Both ends go to the clicked position, which empties the old selection and sets the anchor
    // that buttonDrag extends from.
    selectRange(p.column, p.line, p.column, p.line);
}

void ArticleViewer::buttonDrag(Qt::MouseButton button, QPoint at)
{
    if (button != Qt::LeftButton)
        return;
    TextPosition p = positionAt(at);
    selectRange(anchor.column, anchor.line, p.column, p.line);
}
