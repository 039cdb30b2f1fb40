#pragma once
// The text pane in which the list windows show the current article or message: ready-made lines,
// scrolled both ways, selected by mouse and keys, copied to the clipboard, in the chosen font and
// colour or in the fixed-pitch font.

#include <QColor>
#include <QFont>

#include "news/article.h"
#include "platform/win/text_view.h"

constexpr int viewerControlId = 203;
enum ViewerNotify : int { VN_NEXTITEM = 1001, VN_PREVIOUSITEM = 1002, VN_ESCAPE = 1003, VN_DELETE = 24323 };

// Display state shared by the viewers of both windows.
extern bool fixedPitchView;
// Makes the viewer font object from the viewer-font setting, replacing the previous one.
void createViewerFont();
const QFont &viewerFontObject();
QColor viewerTextColour();

class ArticleViewer : public TextView {
public:
    explicit ArticleViewer(QWidget *parent = nullptr);

    void setText(Collection<ArticleLine> &lines);
    // setText of the article's lines; the article's header fields stay available for printing.
    void setArticle(Article &article);
    void clearText();
    // The number of lines shown, 0 when none.
    int lineCount() const { return shown ? shown->count() : 0; }

    void recalcExtent(bool measure);
    void selectRange(int anchorColumn, int anchorLine, int caretColumn, int caretLine);
    void copySelection();
    int columnAt(int line, int x) const;
    // The common font dialog on the viewer font and colour; on OK both change and this viewer is
    // measured again. True on OK.
    bool chooseViewerFont();
    // Every viewer measured again and repainted (after the font changed).
    static void refreshAll();
    // The font the text is drawn in now (the fixed-pitch one while fixedPitchView is on).
    QFont displayFont() const;

    // What printing takes: the lines shown, the article they came from (none after setText of a
    // bare collection), and the widest line in average characters.
    const Collection<ArticleLine> *shownLines() const { return shown; }
    const Article *shownArticle() const { return article; }
    int maxWidth() const { return widest; }

    int shownLineCount() const override { return lineCount(); }
    QString shownLine(int index) const override;
    TextPosition caretPosition() const override { return caret; }
    TextPosition anchorPosition() const override { return anchor; }
    bool pointOf(TextPosition at, QPoint &point) const override;

protected:
    void paintView(QPainter &painter, const QRect &rect) override;
    bool keyDown(int key, Qt::KeyboardModifiers mods) override;
    void buttonDown(Qt::MouseButton button, QPoint at) override;
    void buttonDrag(Qt::MouseButton button, QPoint at) override;
    void sizeChanged() override { recalcExtent(false); }

private:
    void notifyOwner(int code);
    TextPosition positionAt(QPoint at) const;
    int textLeft() const { return xUnit() / 2 - xUnit() * xPos(); }
    void repaintLine(int line);
    // The part of the pane the text drawn now can cover.
    QRect textArea() const;
    void replaceText(Collection<ArticleLine> *text);
    void repaintColumns(int line, int from, int to);

    Collection<ArticleLine> *shown = nullptr;
    Article *article = nullptr;
    int widest = 0;
    int lines = 0;
    TextPosition anchor, caret;
};
