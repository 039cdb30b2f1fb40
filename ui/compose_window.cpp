/*
 * Builds a compose window from a table of header fields above a body editor, and turns what was
 * typed into byte strings for sending. Commands arrive through command(): a send that succeeds
 * marks the close as confirmed and then asks for it, while discarding goes through the question in
 * canClose. Text put in by setFieldText and setBodyLines also settles the encoding: once some of
 * it is UTF-8, takeText encodes everything that way without asking. File insertion writes straight
 * into the body, whereas attaching only remembers a path and shows it in the status line.
 */
#include "ui/compose_window.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include "core/line_reader.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/win/display_text.h"
#include "platform/win/message_box.h"
#include "resources/command_ids.h"
#include "ui/body_editor.h"
#include "ui/file_dialog.h"

namespace {
// The length is given because the text holds NUL separators: 10 + 1 + 5 + 1 = 17 bytes. Built from
// the bare literal, the string would end at the first NUL and lose the pattern.
const std::string textFilter("Text Files\0*.txt\0", 17);
constexpr const char *loadCaption = "Load file";
constexpr size_t attachmentMax = 79;

// The row metrics of the list windows, from the system font.
struct RowMetrics {
    int row, title;
};
RowMetrics rowMetrics()
{
    int h = QFontMetrics(QApplication::font()).height();
    return {h * 3 / 2, h + 2};
}

// Lays the window out again whenever its client area changes size.
class ResizeWatch : public QObject {
public:
    // Being a child of the watched widget, the filter is deleted along with it and needs no owner
    // of its own.
    ResizeWatch(QObject *watched, std::function<void()> onResize) : QObject(watched), run(std::move(onResize))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            run();
        // False lets the event travel on, so the widget still handles its own resize.
        return false;
    }

private:
    std::function<void()> run;
};
} // namespace

// The list is built at the first call and shared by all windows afterwards. Both ends of each
// range are included, so it holds 8 + 9 + 13 + 8 = 38 ids.
const std::vector<int> &ComposeWindow::grayedCommands()
{
    static const std::vector<int> grayed = [] {
        std::vector<int> ids{102, 105, 107, 301, 303, 304, 305, 306};
        for (int id = 401; id <= 409; ++id)
            ids.push_back(id);
        for (int id = 501; id <= 513; ++id)
            ids.push_back(id);
        for (int id = 601; id <= 608; ++id)
            ids.push_back(id);
        return ids;
    }();
    return grayed;
}

ComposeWindow::ComposeWindow(MdiFrame *frame, const std::string &caption, int mode, const Article *article,
                             MailStore &mailStore, const std::vector<std::pair<int, const char *>> &fieldNames)
    : MdiChild(frame, caption), composeMode(mode), answered(article), store(mailStore)
{
    QWidget *area = client();
    static const std::pair<int, const char *> buttonNames[] = {
        {idSend, "&Send"}, {idDiscard, "&Discard"}, {idInsert, "&Insert"}, {idAttach, "&Attach"}};
    for (const auto &[id, text] : buttonNames) {
        auto *b = new QPushButton(toDisplay(text), area);
        setControlId(b, id);
        // A click leaves the focus, and with it the caret, in the field or body being edited.
        b->setFocusPolicy(Qt::NoFocus);
        QObject::connect(b, &QPushButton::clicked, b, [this, id = id] { dispatchCommand(this, id); });
        buttons.push_back(b);
    }
    // Qt tabs through siblings in the order they are created, so the fields follow the table's
    // order and the body comes after them.
    for (const auto &[id, text] : fieldNames) {
        auto *label = new QLabel(toDisplay(text), area);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto *edit = new QLineEdit(area);
        // This limit counts characters, not bytes; UTF-8 can need more bytes than that, which is
        // why takeText cuts again.
        edit->setMaxLength(int(pstringMax));
        setControlId(edit, id);
        label->setBuddy(edit);
        setControlRole(label, "label");
        fields.push_back({id, label, edit});
    }
    bodyEdit = new BodyEditor(area, idBody);
    status = new QLabel(area);
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->setContentsMargins(4, 1, 4, 1);
    setControlRole(status, "status");
    // Installed only after the body and status line exist, since layoutChildren uses both; the
    // resize below can already trigger it.
    new ResizeWatch(area, [this] { layoutChildren(); });

    // Room for a line of 80 characters in the body, and for the fields and some lines of text.
    QFontMetrics body(bodyEdit->font());
    int width = body.horizontalAdvance(QString(84, 'x')) + 40;
    int height = rowMetrics().title + int(fields.size() + 12) * rowMetrics().row + 4 * body.height();
    // The wanted size is limited to the MDI area, unless that area is 100 pixels or less in either
    // direction; then it is ignored.
    QSize room = frame->area()->size();
    if (room.width() > 100 && room.height() > 100)
        widget()->resize(std::min(width, room.width()), std::min(height, room.height()));
    else
        widget()->resize(width, height);
}

ComposeWindow::~ComposeWindow() = default;

void ComposeWindow::layoutChildren()
{
    const RowMetrics m = rowMetrics();
    const int width = client()->width(), height = client()->height();
    int x = 0;
    for (QPushButton *b : buttons) {
        int w = b->sizeHint().width();
        b->setGeometry(x, 0, w, m.title);
        x += w;
    }
    const int half = m.row / 2;
    for (size_t i = 0; i < fields.size(); ++i) {
        int top = m.title + 1 + int(i) * m.row;
        fields[i].label->setGeometry(half, top + m.row / 3, 100, m.row);
        int left = half + 100 + half;
        fields[i].edit->setGeometry(left, top, std::max(0, width - half - left), m.row);
    }
    int statusHeight = status->sizeHint().height();
    // One row stays free between the last field and the body. With a font height of 16, row is 24
    // and title 18: three fields end at 19 + 72 = 91 and the body starts at 18 + 96 + 1 = 115.
    int bodyTop = m.title + int(fields.size() + 1) * m.row + 1;
    bodyEdit->setGeometry(0, bodyTop, width, std::max(0, height - statusHeight - bodyTop));
    status->setGeometry(0, height - statusHeight, width, statusHeight);
}

bool ComposeWindow::command(int id)
{
    switch (id) {
    case idSend:
        if (send()) {
            // Set before the close request, so that canClose does not ask whether to discard a
            // text that has just been sent.
            closeConfirmed = true;
            closeRequest();
        } else {
            // The boxes of a failed send hand the activation back to another child: the text
            // kept for another try comes back to the top.
            activate();
            bodyEdit->setFocus(Qt::OtherFocusReason);
        }
        return true;
    case idDiscard: closeRequest(); return true;
    case idInsert: insertFile(); return true;
    case idAttach: attachFile(); return true;
    default: return false;
    }
}

bool ComposeWindow::message(unsigned msg, uintptr_t, intptr_t lParam)
{
    if (msg != WM_USER + 100)
        return false;
    // A null pointer clears the status line.
    setStatus(lParam ? reinterpret_cast<const char *>(lParam) : "");
    return true;
}

void ComposeWindow::setStatus(const std::string &text) { status->setText(toDisplay(text)); }
std::string ComposeWindow::statusText() const { return fromDisplay(status->text()); }

bool ComposeWindow::canClose()
{
    // A Yes is remembered, so a repeated close request does not ask twice. No and Cancel both keep
    // the window open and leave the question to be asked again next time.
    if (!closeConfirmed)
        closeConfirmed = messageBox(this, discardQuestion(), queryCaption(), MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES;
    return closeConfirmed;
}

void ComposeWindow::closed()
{
    // Destroyed once the close event that asked for this has returned.
    WindowHandle self = handle(), owner = frame() ? frame()->handle() : 0;
    // The timer hangs on the application, as one tied to this window would be dropped with it.
    // Handles are captured instead of pointers because either window may be gone when it fires,
    // and the list is refreshed only after the deletion.
    QTimer::singleShot(0, qApp, [self, owner] {
        delete Window::fromHandle(self);
        if (auto *f = dynamic_cast<MdiFrame *>(Window::fromHandle(owner)))
            f->refreshWindowList();
    });
}

std::string ComposeWindow::fieldText(int id) const
{
    for (const Field &f : fields)
        if (f.id == id)
            return fromDisplay(f.edit->text());
    return {};
}

void ComposeWindow::setFieldText(int id, const std::string &text)
{
    for (const Field &f : fields)
        if (f.id == id)
            f.edit->setText(toDisplay(cutText(text)));
    // Tested on the uncut text, and never reset by a later plain text: one UTF-8 field is enough
    // for the whole message.
    startedInUtf8 = startedInUtf8 || isUtf8Text(text);
}

void ComposeWindow::setBodyLines(const std::vector<std::string> &lines)
{
    QString text;
    for (const std::string &line : lines) {
        // Every line gets a line end, the last one too, so the caret lands on an empty line below
        // the text.
        text += toDisplay(line) + '\n';
        startedInUtf8 = startedInUtf8 || isUtf8Text(line);
    }
    bodyEdit->setPlainText(text);
    bodyEdit->moveCursor(QTextCursor::End);
}

// Returns false, with both output vectors untouched, when the user chooses to go on editing.
// Fields and body lines are gathered in one list, fields first, so that one encoding decision
// covers them all and the index alone tells them apart later.
bool ComposeWindow::takeText(std::vector<std::string> &fieldBytes, std::vector<std::string> &lines)
{
    std::vector<QString> texts;
    for (const Field &f : fields)
        texts.push_back(f.edit->text());
    for (int i = 0; i < bodyEdit->lineCount(); ++i)
        texts.push_back(bodyEdit->document()->findBlockByNumber(i).text());
    bool utf8 = startedInUtf8;
    for (const QString &t : texts) {
        if (utf8)
            break;
        qsizetype at = firstBeyondEightBit(t);
        if (at < 0)
            continue;
        // A character outside the basic plane takes two UTF-16 units; both are needed to show it
        // in the question.
        int n = t[at].isHighSurrogate() && at + 1 < t.size() ? 2 : 1;
        std::string shown = fromDisplay(t.mid(at, n));
        // Never changed behind the user's back: they choose between UTF-8 as typed and editing.
        if (messageBox(this,
                       "The text holds characters that the 8-bit character set cannot hold, such as \"" + shown +
                           "\". Send the whole text in UTF-8 as it is typed?\n(No goes back to the text.)",
                       queryCaption(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        utf8 = true;
        break;
    }
    auto bytes = [utf8](const QString &t) {
        if (!utf8)
            return fromDisplay(t);
        QByteArray u8 = t.toUtf8();
        return std::string(u8.constData(), size_t(u8.size()));
    };
    fieldBytes.clear();
    lines.clear();
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string b = bytes(texts[i]);
        // Fields and the body's lines hold 255 bytes; a cut never splits a UTF-8 character.
        if (utf8 && b.size() > pstringMax) {
            size_t end = pstringMax;
            // Steps back while the first byte to be dropped is a continuation byte. With 254 ASCII
            // bytes and then a three-byte character, byte 255 is a continuation and byte 254 the
            // lead, so the cut falls at 254 and the whole character goes.
            while (end > 0 && (static_cast<unsigned char>(b[end]) & 0xC0) == 0x80)
                --end;
            b.resize(end);
        }
        (i < fields.size() ? fieldBytes : lines).push_back(cutText(b));
    }
    return true;
}

void ComposeWindow::insertFile()
{
    std::string file;
    if (!chooseFile(file, settings.insertPath, textFilter, true))
        return;
    LineReader reader(LineEnds::any);
    if (!reader.open(file)) {
        messageBox(this, "Unable to read file", loadCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    bodyEdit->autoWrap = false;
    bodyEdit->setRedraw(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool full = false;
    while (!reader.atEnd()) {
        QString line = toDisplay(reader.readLine(pstringMax)) + '\n';
        int expected = bodyEdit->textLength() + int(line.size());
        bodyEdit->replaceSelection(line);
        if (bodyEdit->textLength() != expected) {
            full = true;
            break;
        }
    }
    bool failed = reader.readError();
    // Cursor, redraw and wrapping are restored before any message box opens; the loop breaks
    // instead of returning so that this is always reached. Lines inserted before a failure stay in
    // the body.
    QApplication::restoreOverrideCursor();
    bodyEdit->setRedraw(true);
    bodyEdit->autoWrap = true;
    if (full)
        messageBox(this, "file too large", loadCaption, MB_OK | MB_ICONEXCLAMATION);
    else if (failed)
        messageBox(this, "Unable to read file", loadCaption, MB_OK | MB_ICONEXCLAMATION);
}

void ComposeWindow::attachFile()
{
    // The dialog works on a copy that starts at the present attachment, so cancelling keeps the
    // earlier path and its status text.
    std::string file = attachmentPath;
    if (chooseFile(file, settings.attachPath, textFilter, true)) {
        attachmentPath = cutText(file, attachmentMax);
        setStatus("Attachment: " + attachmentPath);
    } else if (attachmentPath.empty()) {
        setStatus("");
    }
}
