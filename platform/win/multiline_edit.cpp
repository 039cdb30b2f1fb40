/*
 * Gives a plain text widget the offset-based operations of an edit control and a limit on its
 * length. Each document block is a line and its separator counts as one character, so offsets and
 * cursor positions are the same numbers. Typing and pasting are held to the limit through roomFor,
 * while insertAt and removeAt change the document without consulting it.
 */
#include "platform/win/multiline_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

#include "platform/win/display_text.h"

MultiLineEdit::MultiLineEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// The document counts a closing separator even when empty, so one is taken off: "ab", a line end
// and "cd" count 6 and give 5.
int MultiLineEdit::textLength() const { return document()->characterCount() - 1; }
int MultiLineEdit::lineCount() const { return document()->blockCount(); }
int MultiLineEdit::lineFromChar(int offset) const { return document()->findBlock(offset).blockNumber(); }
int MultiLineEdit::lineIndex(int line) const { return document()->findBlockByNumber(line).position(); }

int MultiLineEdit::lineLength(int line) const
{
    QTextBlock b = document()->findBlockByNumber(line);
    return b.isValid() ? b.length() - 1 : 0;
}

std::string MultiLineEdit::lineText(int line, size_t maxBytes) const
{
    std::string bytes = fromDisplay(document()->findBlockByNumber(line).text());
    if (bytes.size() > maxBytes)
        bytes.resize(maxBytes);
    return bytes;
}

int MultiLineEdit::selectionStart() const { return textCursor().selectionStart(); }
int MultiLineEdit::selectionLength() const
{
    QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void MultiLineEdit::setSelection(int start, int length)
{
    int n = textLength();
    start = std::clamp(start, 0, n);
    QTextCursor c(document());
    c.setPosition(start);
    // A negative length selects backwards: start 4, length -2 puts the anchor at 4 and the cursor
    // at 2.
    c.setPosition(std::clamp(start + length, 0, n), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// The selection counts as free because it will be replaced: limit 10, text 8, selection 3 leaves
// 5. The floor of 0 matters, since QString::left takes a negative count as the whole string.
int MultiLineEdit::roomFor() const { return std::max(0, limitText - (textLength() - selectionLength())); }

void MultiLineEdit::replaceSelection(const QString &text)
{
    QTextCursor c = textCursor();
    c.insertText(text.left(roomFor()));
    setTextCursor(c);
}

void MultiLineEdit::keyPressEvent(QKeyEvent *e)
{
    // A full control takes no more characters, but still moves, deletes and copies.
    const QString t = e->text();
    bool inserts = !t.isEmpty() && (t[0].isPrint() || t[0] == '\r' || t[0] == '\t') &&
                   !(e->modifiers() & Qt::ControlModifier);
    if (inserts && roomFor() < 1) {
        QApplication::beep();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void MultiLineEdit::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        replaceSelection(source->text());
}

void MultiLineEdit::insertAt(int offset, const QString &text)
{
    // A separate cursor, so the text goes in at the offset and doesn't replace what the user has
    // selected.
    QTextCursor c(document());
    c.setPosition(offset);
    c.insertText(text);
}

void MultiLineEdit::removeAt(int offset, int count)
{
    QTextCursor c(document());
    c.setPosition(offset);
    c.setPosition(offset + count, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

void MultiLineEdit::setRedraw(bool on)
{
    viewport()->setUpdatesEnabled(on);
    if (on)
        viewport()->update();
}
