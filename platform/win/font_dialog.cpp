/*
 * Runs a modal dialog that joins Qt's font picker to a colour list, and lets other code answer it
 * while it is open. chooseFontDialog keeps the dialog on its own stack and lists it in `open`
 * while the modal loop runs. answerFontDialog sets the widgets of the latest entry and then
 * accepts or rejects it, so its answer returns by the same path as a click. It therefore has to be
 * called from within that loop.
 */
#include "platform/win/font_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <vector>

#include "platform/win/display_text.h"
#include "platform/win/event_loop.h"
#include "platform/win/window.h"

namespace {

// The sixteen colours the platform's font dialog offers.
const std::pair<const char *, QRgb> colours[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000}, {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080}, {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},    {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF}, {"White", 0xFFFFFF},
};

// Borrowed pointers, valid only while chooseFontDialog is still running for that dialog.
struct OpenFontDialog {
    QDialog *dialog;
    QFontDialog *fonts;
    QComboBox *colour;
};
std::vector<OpenFontDialog> open;

void selectColour(QComboBox *box, QColor c)
{
    // rgb() carries the alpha in its top byte and the list's data do not: opaque red is 0xFFFF0000
    // and matches the entry 0xFF0000 only after masking. A colour not in the list is appended
    // under its #rrggbb name, so it can still be selected.
    int i = box->findData(c.rgb() & 0xFFFFFF);
    if (i < 0) {
        box->addItem(c.name(), QVariant::fromValue<uint>(c.rgb() & 0xFFFFFF));
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

} // namespace

bool chooseFontDialog(Window *owner, FontChoice &choice)
{
    QWidget *parent = owner && owner->widget() ? owner->widget()->window() : nullptr;
    QDialog d(parent);
    d.setWindowTitle("Font");
    auto *layout = new QVBoxLayout(&d);
    auto *fonts = new QFontDialog(&d);
    fonts->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
    fonts->setCurrentFont(choice.font);
    // A QFontDialog is a window of its own by default; as a plain widget it sits inside the
    // layout.
    fonts->setWindowFlags(Qt::Widget);
    layout->addWidget(fonts);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel("&Colour:"));
    auto *colour = new QComboBox;
    for (const auto &[name, rgb] : colours)
        colour->addItem(name, QVariant::fromValue<uint>(rgb));
    selectColour(colour, choice.colour);
    row->addWidget(colour, 1);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    layout->addWidget(buttons);
    open.push_back({&d, fonts, colour});
    int result = runModal(&d, owner);
    // The entry must go before `d` is destroyed on return.
    std::erase_if(open, [&](const OpenFontDialog &o) { return o.dialog == &d; });
    if (result != QDialog::Accepted)
        return false;
    choice.font = fonts->currentFont();
    choice.colour = QColor::fromRgb(colour->currentData().toUInt());
    return true;
}

bool answerFontDialog(const std::string &face, int points, const std::string &colour, bool cancel,
                      std::string &error)
{
    if (open.empty()) {
        error = "No font dialog is open.";
        return false;
    }
    OpenFontDialog &o = open.back();
    if (cancel) {
        o.dialog->reject();
        return true;
    }
    // Starting from the font now shown keeps whatever the answer leaves out, such as underline.
    QFont f = o.fonts->currentFont();
    if (!face.empty()) {
        QString family = toDisplay(face);
        if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
            error = "The dialog offers no such face.";
            return false;
        }
        f.setFamily(family);
    }
    if (points > 0)
        f.setPointSize(points);
    QColor c;
    if (!colour.empty()) {
        c = QColor(toDisplay(colour));
        if (!c.isValid()) {
            error = "The colour is not of the form #rrggbb.";
            return false;
        }
    }
    // The widgets change only after the face and the colour have passed, so a refused answer
    // leaves the dialog open and as it was.
    o.fonts->setCurrentFont(f);
    if (c.isValid())
        selectColour(o.colour, c);
    o.dialog->accept();
    return true;
}
