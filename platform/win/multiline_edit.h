#pragma once
// The multi-line edit control: hard lines only (long lines scroll sideways, never soft-wrap), Enter
// inserts a new line, and the edit control's operations in character offsets, where a line end
// counts as one character.

#include <QPlainTextEdit>
#include <string>

class MultiLineEdit : public QPlainTextEdit {
public:
    static constexpr int lineEndLength = 1;

    explicit MultiLineEdit(QWidget *parent = nullptr);

    int textLength() const;
    int lineCount() const;
    int lineFromChar(int offset) const;
    int lineIndex(int line) const;   // offset of the line's first character
    int lineLength(int line) const;  // without its line end
    // The line's text as bytes, cut to `maxBytes`.
    std::string lineText(int line, size_t maxBytes) const;

    int selectionStart() const;
    int selectionLength() const;
    void setSelection(int start, int length);
    // Replaces the selection with as much of the text as the limit leaves room for.
    void replaceSelection(const QString &text);
    void insertAt(int offset, const QString &text);
    void removeAt(int offset, int count);

    // The most characters the control holds; typing and pasting stop there.
    int limitText = 65520;

    // Redrawing off and on again (WM_SETREDRAW): the edits in between show at once afterwards.
    void setRedraw(bool on);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    int roomFor() const;  // characters that may still go in place of the selection
};
