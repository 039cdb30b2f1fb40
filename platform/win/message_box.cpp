/*
 * Shows a modal box built from MB_* flags and returns the id of the button that ended it. The type
 * bits select a table of buttons, and the default button, the escape button and the result are
 * found by index in it. While a box runs, a record of it sits in a shared list, so code called
 * from the modal loop can read the box or find a button in it.
 */
#include "platform/win/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "platform/win/display_text.h"
#include "platform/win/event_loop.h"
#include "platform/win/window.h"

namespace {
std::vector<OpenMessageBox> boxes;

struct ButtonDef {
    const char *text;
    int id;
    QMessageBox::ButtonRole role;
};

// The order counts: the default-button bits refer to it, and messageBox pairs widgets with ids by
// the same index.
std::vector<ButtonDef> buttonsFor(unsigned type)
{
    switch (type) {
    case MB_OKCANCEL: return {{"OK", IDOK, QMessageBox::AcceptRole}, {"Cancel", IDCANCEL, QMessageBox::RejectRole}};
    case MB_ABORTRETRYIGNORE:
        return {{"&Abort", IDABORT, QMessageBox::RejectRole},
                {"&Retry", IDRETRY, QMessageBox::AcceptRole},
                {"&Ignore", IDIGNORE, QMessageBox::ActionRole}};
    case MB_YESNOCANCEL:
        return {{"&Yes", IDYES, QMessageBox::YesRole},
                {"&No", IDNO, QMessageBox::NoRole},
                {"Cancel", IDCANCEL, QMessageBox::RejectRole}};
    case MB_YESNO: return {{"&Yes", IDYES, QMessageBox::YesRole}, {"&No", IDNO, QMessageBox::NoRole}};
    case MB_RETRYCANCEL:
        return {{"&Retry", IDRETRY, QMessageBox::AcceptRole}, {"Cancel", IDCANCEL, QMessageBox::RejectRole}};
    default: return {{"OK", IDOK, QMessageBox::AcceptRole}};
    }
}

} // namespace

// An '&' is dropped and the character after it kept as it is: "&Yes" gives "Yes", "A&&B" gives
// "A&B", and a lone '&' at the end stays.
std::string withoutMnemonic(const std::string &t)
{
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '&' && i + 1 < t.size()) {
            out += t[++i];
            continue;
        }
        out += t[i];
    }
    return out;
}

namespace {
// A CR, CR LF or LF is a line break on screen.
QString shownText(const std::string &text)
{
    QString s = toDisplay(text);
    // The pair goes first; replacing single CRs first would turn one CR LF into two line breaks.
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}
} // namespace

int messageBox(Window *owner, const std::string &text, const std::string &caption, unsigned flags)
{
    QWidget *parent = owner && owner->widget() ? owner->widget()->window() : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(toDisplay(caption));
    box.setText(shownText(text));
    // Keeps Qt from reading a message with tags in it as rich text.
    box.setTextFormat(Qt::PlainText);
    const char *iconName = "none";
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); iconName = "error"; break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); iconName = "question"; break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); iconName = "warning"; break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); iconName = "information"; break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    auto defs = buttonsFor(flags & MB_TYPEMASK);
    std::vector<QPushButton *> made;
    OpenMessageBox info{fromDisplay(box.text()), caption, iconName, {}, &box};
    // A lone button also answers Escape. With 0, as for Yes/No, no escape button is set below and
    // the fallback result is IDCANCEL.
    int escapeId = defs.size() == 1 ? defs[0].id : 0;
    for (const auto &d : defs) {
        QPushButton *b = box.addButton(QString::fromLatin1(d.text), d.role);
        setControlId(b, d.id);
        made.push_back(b);
        info.buttons.push_back(withoutMnemonic(d.text));
        if (d.id == IDCANCEL)
            escapeId = IDCANCEL;
    }
    // The default-button number starts at bit 8: 0x100 gives index 1, the second button. A number
    // past the last button sets none here.
    size_t def = (flags & MB_DEFMASK) >> 8;
    if (def < made.size())
        box.setDefaultButton(made[def]);
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].id == escapeId)
            box.setEscapeButton(made[i]);
    boxes.push_back(info);
    runModal(&box, owner);
    // Removed by address while the box still exists, so the list keeps no pointer to a destroyed
    // box.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [&](const OpenMessageBox &o) { return o.box == &box; }),
                boxes.end());
    QAbstractButton *clicked = box.clickedButton();
    for (size_t i = 0; i < made.size(); ++i)
        if (made[i] == clicked)
            return defs[i].id;
    return escapeId ? escapeId : IDCANCEL;
}

const std::vector<OpenMessageBox> &openMessageBoxes() { return boxes; }

QWidget *messageBoxButton(const std::string &text)
{
    if (boxes.empty())
        return nullptr;
    for (QAbstractButton *b : boxes.back().box->buttons())
        if (withoutMnemonic(fromDisplay(b->text())) == text)
            return b;
    return nullptr;
}
