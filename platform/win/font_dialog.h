#pragma once
// The common font dialog: a face, a size and effects (underline, strike-out) with a text colour.

#include <QColor>
#include <QFont>
#include <string>

class Window;

struct FontChoice {
    QFont font;
    QColor colour;
};

// Modal, owned by `owner`, starting from the choice. True on OK, with the choice updated.
bool chooseFontDialog(Window *owner, FontChoice &choice);

// Answers the open font dialog as a user would: the face, the size in points and the colour
// ("#rrggbb"; empty keeps it), then OK; or Cancel. False with the reason when none is open or
// the face is not one the dialog offers.
bool answerFontDialog(const std::string &face, int points, const std::string &colour, bool cancel,
                      std::string &error);
