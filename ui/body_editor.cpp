#include "ui/body_editor.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTextBlock>

#include "core/settings.h"
#include "platform/win/window.h"
#include "ui/article_printout.h"

int wrapBreakLength(const QString &line)
{
    int last = std::min<int>(BodyEditor::maxLineLength - 1, static_cast<int>(line.size()) - 1);
    for (int k = last; k >= 1; --k)
        if (line[k] == ' ')
            return k + 1;
    return BodyEditor::maxLineLength;
}

BodyEditor::BodyEditor(QWidget *parent, int id, const QString &initialText) : MultiLineEdit(parent)
{
    setControlId(this, id);
    setPlainText(initialText);
    int dpi = logicalDpiY();
    setFont(fontForDevice(settings.viewerFont, dpi, dpi));
    // Tab stops every 8 columns, as the viewer and printing expand tabs.
    setTabStopDistance(8 * QFontMetricsF(font()).horizontalAdvance(' '));
}

void BodyEditor::keyPressEvent(QKeyEvent *e)
{
    Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (e->key() == Qt::Key_Tab && !mods) {
        replaceSelection(QStringLiteral("\t"));
    } else if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        // Shift+Tab and Ctrl+Tab move the focus as in any dialog-style window.
        QWidget::focusNextPrevChild(!(mods & Qt::ShiftModifier) && e->key() != Qt::Key_Backtab);
        return;
    } else {
        MultiLineEdit::keyPressEvent(e);
    }
    // Only character input wraps, not moving keys or commands.
    if (autoWrap && !e->text().isEmpty() && !(e->modifiers() & Qt::ControlModifier))
        wrapCaretLine();
}

void BodyEditor::wrapCaretLine()
{
    int caret = selectionStart();
    int line = lineFromChar(caret);
    if (lineLength(line) <= maxLineLength)
        return;
    int remembered = caret;
    setRedraw(false);
    QTextCursor edit(document());
    edit.beginEditBlock();
    while (lineLength(line) > maxLineLength) {
        int start = lineIndex(line);
        int breakAt = start + wrapBreakLength(document()->findBlockByNumber(line).text().left(255));
        if (breakAt <= remembered)
            remembered += lineEndLength;
        insertAt(breakAt, "\n");
        int remainder = line + 1;
        // An empty line ends the paragraph; otherwise the next line moves up behind the remainder.
        // Lines made by the wrap end in their blank; a line ended by Enter gets one in place of its
        // line end, so that its last word and the next line's first are not glued together.
        if (remainder + 1 < lineCount() && lineLength(remainder + 1) > 0) {
            int end = lineIndex(remainder) + lineLength(remainder);
            QChar last = lineLength(remainder) > 0 ? document()->characterAt(end - 1) : QChar(' ');
            QChar next = document()->characterAt(end + lineEndLength);
            removeAt(end, lineEndLength);
            if (last != ' ' && next != ' ')
                insertAt(end, " ");
        }
        line = remainder;
    }
    edit.endEditBlock();
    setRedraw(true);
    setSelection(remembered, 0);
}

void BodyEditor::focusOutEvent(QFocusEvent *e)
{
    savedSelection = {selectionStart(), selectionLength()};
    MultiLineEdit::focusOutEvent(e);
}

void BodyEditor::focusInEvent(QFocusEvent *e)
{
    MultiLineEdit::focusInEvent(e);
    // Focus arriving by keyboard selects the whole text: give back what was selected instead.
    if (selectionStart() == 0 && selectionLength() == textLength() && textLength() > 0)
        setSelection(savedSelection.start, savedSelection.length);
}
