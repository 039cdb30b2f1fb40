#pragma once
// The body of a compose window: the multi-line edit control with Tab inserting a tab, typed
// lines hard-wrapped at 80 columns with the rest of the paragraph reflowed, a selection that
// survives the focus going elsewhere and coming back, and the viewer's font.

#include "platform/win/multiline_edit.h"

class BodyEditor : public MultiLineEdit {
public:
    // Lines longer than this are wrapped after typing.
    static constexpr int maxLineLength = 79;

    BodyEditor(QWidget *parent, int id, const QString &initialText = {});

    bool autoWrap = true;
    struct Selection {
        int start = 0, length = 0;
    } savedSelection;

    // Wraps the caret's line while it is longer than maxLineLength, joining each remainder with
    // the next line of its paragraph.
    void wrapCaretLine();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};

// Where a line longer than maxLineLength is broken: after the last blank at index 1..78, else
// after 79 characters.
int wrapBreakLength(const QString &line);
