/*
 * Builds Qt dialogs from registered control tables and gives access to their controls by number. A
 * dialog starts as an empty QDialog; execute or create fills it once through build, which scales
 * the table's units to the font and connects each control's signals to the command or notify
 * dispatch under its id. Enter, Escape and the close button join the same path as commands 1 and
 * 2, and closeDialog is what ends the box with a result. The text, check and focus methods find
 * the control by id and act according to its widget class.
 */
#include "platform/win/dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <map>

#include "platform/win/display_text.h"
#include "platform/win/event_loop.h"
#include "platform/win/base/mul_div.h"

namespace {
// A static inside the function exists from the first call on, so templates can be registered even
// while other globals are still being constructed.
std::map<std::string, DialogTemplate> &resources()
{
    static std::map<std::string, DialogTemplate> r;
    return r;
}

// Escape and the title bar's close button arrive as reject(); Enter on the default button as a
// click. Both go through the dialog's command table like any control.
class TableDialog : public QDialog {
public:
    TableDialog(QWidget *parent, Dialog *owner) : QDialog(parent), owner(owner) {}
    // QDialog's own reject would close the box at once. Here it only sends the command; the box
    // ends when done() is called, which is not overridden and so does not come back through here.
    void reject() override { dispatchCommand(owner, 2); }
    void accept() override { dispatchCommand(owner, 1); }
    Dialog *owner;
};
// Control tables were laid out for a narrower system font: a one-line label that does not fit its
// width would wrap its last word out of sight, so it gets a smaller font instead (down to 70 %).
void fitOneLineLabel(QLabel *l, int width, int height)
{
    QFont f = l->font();
    // A label with room for two lines keeps its word wrap. A font sized in pixels reports a point
    // size of -1 and cannot be shrunk this way.
    if (height >= 2 * QFontMetrics(f).height() || f.pointSizeF() <= 0)
        return;
    const qreal full = f.pointSizeF();
    // From 9 points the limit is 6.3: the last step goes from 6.5 to 6.25, and there the loop
    // stops even if the text is still too wide.
    while (QFontMetrics(f).horizontalAdvance(l->text()) > width && f.pointSizeF() > full * 0.7) {
        f.setPointSizeF(f.pointSizeF() - 0.25);
        l->setFont(f);
    }
    l->setWordWrap(false);
}
} // namespace

// A second template of the same name replaces the first.
void registerDialogResource(const DialogTemplate &t) { resources()[t.name] = t; }

const DialogTemplate *findDialogResource(const std::string &name)
{
    // The pointer stays good while others are registered, since a map does not move its entries.
    auto it = resources().find(name);
    return it == resources().end() ? nullptr : &it->second;
}

int mulDivUnits(int units, int base, int divisor) { return mulDiv(units, base, divisor); }

DialogBaseUnits dialogBaseUnits(const QFont &font)
{
    QFontMetrics m(font);
    // The average width of the 52 letters, rounded: a total of 364 pixels gives 364 / 26 = 14,
    // then (14 + 1) / 2 = 7.
    int w = m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {(w / 26 + 1) / 2, m.height()};
}

// Only the bare dialog is made here. The controls wait for build, because setupWindow called from
// a constructor would not reach a derived class's override.
Dialog::Dialog(Window *parent, const std::string &resourceName) : Window(parent), resource(resourceName)
{
    QWidget *p = parent && parent->widget() ? parent->widget()->window() : nullptr;
    auto *d = new TableDialog(p, this);
    attach(d);
}

Dialog::~Dialog() = default;

QDialog *Dialog::dialog() const { return static_cast<QDialog *>(widget()); }

void Dialog::build()
{
    if (built)
        return;
    // Set before the work, so a second execute or create does not add the controls again.
    built = true;
    QDialog *d = dialog();
    const DialogTemplate *t = findDialogResource(resource);
    if (!t)
        return;
    d->setWindowTitle(toDisplay(t->caption));
    // CustomizeWindowHint turns off Qt's default title bar hints, so the box shows just what the
    // style bits below ask for.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t->style & DS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (t->style & DS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    d->setWindowFlags(flags);
    DialogBaseUnits base = dialogBaseUnits(d->font());
    // Four horizontal units make one base width and eight vertical units one base height. With
    // base.x = 7, 50 units are 350 / 4 = 87.5, rounded to 88 pixels.
    auto px = [&](int u) { return mulDivUnits(u, base.x, 4); };
    auto py = [&](int u) { return mulDivUnits(u, base.y, 8); };
    d->setFixedSize(px(t->cx), py(t->cy));
    QButtonGroup *radios = nullptr;
    for (const ControlTemplate &c : t->controls) {
        QWidget *w = nullptr;
        // Any other kind of control ends a run of radio buttons, so the next radio button opens a
        // new group.
        if (c.kind != ControlKind::radioButton)
            radios = nullptr;
        QString text = toDisplay(c.text ? c.text : "");
        switch (c.kind) {
        case ControlKind::edit:
            if (c.style & CS_MULTILINE) {
                auto *e = new QPlainTextEdit(d);
                e->setPlainText(text);
                int id = c.id;
                // Connected after the first text is set, so filling the control from the table
                // sends no EN_CHANGE. The id is captured by value because the lambda outlives the
                // loop.
                QObject::connect(e, &QPlainTextEdit::textChanged, [this, id] { dispatchNotify(this, id, EN_CHANGE); });
                e->setReadOnly(c.style & CS_READONLY);
                e->setVerticalScrollBarPolicy((c.style & CS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                w = e;
            } else {
                auto *e = new QLineEdit(text, d);
                e->setReadOnly(c.style & CS_READONLY);
                int id = c.id;
                QObject::connect(e, &QLineEdit::textChanged, [this, id] { dispatchNotify(this, id, EN_CHANGE); });
                if (c.style & CS_PASSWORD)
                    e->setEchoMode(QLineEdit::Password);
                w = e;
            }
            break;
        case ControlKind::staticText: {
            auto *l = new QLabel(text, d);
            l->setWordWrap(true);
            l->setAlignment(((c.style & CS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
            fitOneLineLabel(l, px(c.cx), py(c.cy));
            w = l;
            break;
        }
        case ControlKind::button:
        case ControlKind::defaultButton: {
            auto *b = new QPushButton(text, d);
            b->setDefault(c.kind == ControlKind::defaultButton);
            // Otherwise a button that gets the focus would take over Enter from the default
            // button.
            b->setAutoDefault(false);
            int id = c.id;
            QObject::connect(b, &QPushButton::clicked, [this, id] { dispatchCommand(this, id); });
            w = b;
            break;
        }
        case ControlKind::checkbox: {
            auto *b = new QCheckBox(text, d);
            int id = c.id;
            // The clicked signal comes from the user's action, not from setChecked, so
            // setControlChecked sends no command.
            QObject::connect(b, &QCheckBox::clicked, [this, id] { dispatchCommand(this, id); });
            w = b;
            break;
        }
        case ControlKind::radioButton: {
            auto *b = new QRadioButton(text, d);
            // CS_GROUP splits adjacent radio buttons into separate groups; checking one clears
            // only those of its own group.
            if (!radios || (c.style & CS_GROUP))
                radios = new QButtonGroup(d);
            radios->addButton(b);
            int id = c.id;
            QObject::connect(b, &QRadioButton::clicked, [this, id] { dispatchCommand(this, id); });
            w = b;
            break;
        }
        case ControlKind::listbox: {
            auto *l = new QListWidget(d);
            l->setSelectionMode((c.style & CS_MULTISELECT) ? QAbstractItemView::ExtendedSelection
                                                           : QAbstractItemView::SingleSelection);
            int id = c.id;
            QObject::connect(l, &QListWidget::itemSelectionChanged, [this, id] { dispatchNotify(this, id, LBN_SELCHANGE); });
            QObject::connect(l, &QListWidget::itemActivated, [this, id] { dispatchNotify(this, id, LBN_DBLCLK); });
            w = l;
            break;
        }
        case ControlKind::groupBox: w = new QGroupBox(text, d); break;
        }
        w->setGeometry(px(c.x), py(c.y), px(c.cx), py(c.cy));
        if (c.style & CS_DISABLED)
            w->setEnabled(false);
        // A control with a negative id gets no number, so the methods below cannot find it by one.
        if (c.id >= 0)
            setControlId(w, c.id);
    }
    // Runs last, when every control exists and can be found by id.
    setupWindow();
}

int Dialog::execute()
{
    build();
    // Blocks until the dialog is done and gives back the result of runModal.
    return runModal(dialog(), parent());
}

bool Dialog::create()
{
    build();
    dialog()->setModal(false);
    dialog()->show();
    return true;
}

// Handles the two standard ids; false tells the caller that the id was not dealt with here.
bool Dialog::command(int id)
{
    if (id == 1) {
        ok();
        return true;
    }
    if (id == 2) {
        cancel();
        return true;
    }
    return false;
}

void Dialog::closeDialog(int result)
{
    QDialog *d = dialog();
    if (!d)
        return;
    d->done(result);
}

void Dialog::closeRequest() { dispatchCommand(this, 2); }

std::string Dialog::controlText(int id) const
{
    QWidget *w = findControl(this, id);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return fromDisplay(e->text());
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        return fromDisplay(e->toPlainText());
    if (auto *l = qobject_cast<QLabel *>(w))
        return fromDisplay(l->text());
    // Covers push buttons, check boxes and radio buttons alike. List boxes and group boxes fall
    // through to the empty text.
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return fromDisplay(b->text());
    return {};
}

// Unlike the filling in build, a text that differs from the present one sends EN_CHANGE for an
// edit control, so a handler that sets its own control's text is entered again.
void Dialog::setControlText(int id, const std::string &text)
{
    QWidget *w = findControl(this, id);
    QString t = toDisplay(text);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(t);
    else if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        e->setPlainText(t);
    else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(t);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(t);
}

bool Dialog::controlChecked(int id) const
{
    auto *b = qobject_cast<QAbstractButton *>(findControl(this, id));
    // False also when no such control exists or it is not a button.
    return b && b->isChecked();
}

void Dialog::setControlChecked(int id, bool on)
{
    if (auto *b = qobject_cast<QAbstractButton *>(findControl(this, id)))
        b->setChecked(on);
}

// Buttons have no read-only state and are disabled instead, which controlReadOnly does not report:
// it gives false for them.
void Dialog::setControlReadOnly(int id, bool on)
{
    QWidget *w = findControl(this, id);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setReadOnly(on);
    else if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        e->setReadOnly(on);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setEnabled(!on);
}

bool Dialog::controlReadOnly(int id) const
{
    QWidget *w = findControl(this, id);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->isReadOnly();
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        return e->isReadOnly();
    return false;
}

void Dialog::focusControl(int id)
{
    QWidget *w = findControl(this, id);
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    // In a one-line edit the whole text is selected, so typing replaces it.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
}
