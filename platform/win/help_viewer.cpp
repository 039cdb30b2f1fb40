/*
 * Keeps registered help files in memory and shows their topics in one shared viewer window.
 * winHelp finds the file by its base name, turns a keyword into a topic index, creates the viewer
 * if there is none and calls showTopic. Moves by the topic list, Index and Back end in showTopic
 * too, which keeps title, text, list, history and Back button in step. The viewer holds pointers
 * into the registry, so a file must stay registered while it can be shown.
 */
#include "platform/win/help_viewer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

#include "platform/win/display_text.h"
#include "platform/win/message_box.h"

namespace {

// Built on the first call, so registration works even from static initialisers. A map's elements
// do not move when others are added, which keeps the viewer's pointers valid.
std::map<std::string, HelpFile> &helpFiles()
{
    static std::map<std::string, HelpFile> files;
    return files;
}

// Folds ASCII letters only, whatever the locale; bytes from 0x80 up must match exactly.
std::string folded(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The file's name without its directory, compared without regard to case.
std::string fileKey(const std::string &path)
{
    // Either separator counts: "C:\HELP\Main.HLP" and "main.hlp" both give the key "main.hlp". Two
    // files with the same name in different directories therefore share one entry.
    size_t slash = path.find_last_of("/\\");
    return folded(slash == std::string::npos ? path : path.substr(slash + 1));
}

const HelpFile *findFile(const std::string &path)
{
    auto it = helpFiles().find(fileKey(path));
    return it == helpFiles().end() ? nullptr : &it->second;
}

// Writes `topic` only on a match, so the caller's starting value survives a miss. When several
// topics carry the keyword, the first one wins.
bool findKeyword(const HelpFile &f, const std::string &keyword, size_t &topic)
{
    const std::string k = folded(keyword);
    for (size_t i = 0; i < f.topics.size(); ++i)
        for (const std::string &w : f.topics[i].keywords)
            if (folded(w) == k) {
                topic = i;
                return true;
            }
    return false;
}

// Blank lines, indented lines and table rows (a tab between the columns) are not prose.
bool standsAlone(const std::string &line)
{
    return line.empty() || line[0] == ' ' || line.find('\t') != std::string::npos;
}

// The topic's lines as the viewer shows them: prose lines joined into paragraphs that the viewer
// wraps at its width, tables and indented lines kept as they are.
std::string topicText(const HelpTopic &t)
{
    // The lines "a", "b", "", "c" give "a b", an empty line and "c": "b" joins the prose before
    // it, the empty line ends the paragraph, and "c" starts a new one because `joinable` is false
    // by then.
    std::string out;
    bool joinable = false;
    for (const std::string &line : t.lines) {
        if (joinable && !standsAlone(line)) {
            out += " " + line;
            continue;
        }
        // Compares addresses, not text, so a later line equal to the first still gets its line
        // break.
        if (&line != &t.lines.front())
            out += "\n";
        out += line;
        joinable = !standsAlone(line);
    }
    return out;
}

HelpViewer *theViewer = nullptr;

constexpr int titleId = 100, textId = 101, topicsId = 102, indexId = 103, backId = 104;

} // namespace

// Registering a name again replaces the contents in place, and the entry keeps its address.
void registerHelpFile(const HelpFile &file) { helpFiles()[fileKey(file.name)] = file; }

bool helpHasKeyword(const std::string &path, const std::string &keyword)
{
    size_t topic = 0;
    const HelpFile *f = findFile(path);
    return f && findKeyword(*f, keyword, topic);
}

bool winHelp(Window *owner, const std::string &path, unsigned command, const std::string &keyword)
{
    if (command == HELP_QUIT) {
        // The destructor resets theViewer; with no viewer open, this deletes null and does
        // nothing.
        delete theViewer;
        return true;
    }
    const std::string wanted = command == HELP_HELPONHELP ? std::string("winhelp.hlp") : path;
    const HelpFile *f = findFile(wanted);
    if (!f || f->topics.empty()) {
        messageBox(owner, "Cannot open the help file " + wanted + ".", "Help", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Topic 0 serves as the index, and it is also what an unknown keyword opens, since
    // findKeyword's result is not needed here.
    size_t topic = 0;
    switch (command) {
    case HELP_INDEX:
    case HELP_HELPONHELP: break;
    case HELP_KEY: findKeyword(*f, keyword, topic); break;
    // An unknown command returns before a viewer is created or changed.
    default: return false;
    }
    if (!theViewer)
        theViewer = new HelpViewer;
    theViewer->showTopic(*f, topic);
    QWidget *w = theViewer->widget();
    // Asked from inside a modal dialog, the viewer must take input too: it is modal above that
    // dialog until it is closed. Otherwise it stands beside the program's windows.
    QWidget *modal = QApplication::activeModalWidget();
    const Qt::WindowModality modality = modal && modal != w ? Qt::ApplicationModal : Qt::NonModal;
    if (w->windowModality() != modality) {
        // Qt ignores a change of modality on a visible window; it takes effect when the window is
        // hidden and shown again.
        w->hide();
        w->setWindowModality(modality);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return true;
}

HelpViewer *helpViewer() { return theViewer; }

HelpViewer::HelpViewer() : Window(nullptr)
{
    auto *top = new QWidget;
    attach(top);
    top->resize(720, 460);
    auto *title = new QLabel(top);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.25);
    title->setFont(big);
    setControlId(title, titleId);
    auto *text = new QPlainTextEdit(top);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Table rows: the first column holds a key name such as "F5, Ctrl+T".
    text->setTabStopDistance(text->fontMetrics().horizontalAdvance("F5, Ctrl+T") + 16);
    setControlId(text, textId);
    auto *topics = new QListWidget(top);
    topics->setMaximumWidth(150);
    setControlId(topics, topicsId);
    auto *index = new QPushButton("&Index", top);
    setControlId(index, indexId);
    auto *back = new QPushButton("&Back", top);
    setControlId(back, backId);
    // The widgets only report their ids; what they do is decided in command() and notify().
    QObject::connect(index, &QPushButton::clicked, [this] { dispatchCommand(this, indexId); });
    QObject::connect(back, &QPushButton::clicked, [this] { dispatchCommand(this, backId); });
    QObject::connect(topics, &QListWidget::itemSelectionChanged, [this] { dispatchNotify(this, topicsId, LBN_SELCHANGE); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(index);
    buttons->addWidget(back);
    buttons->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(title);
    right->addWidget(text, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(topics);
    body->addLayout(right, 1);
    auto *all = new QVBoxLayout(top);
    all->addLayout(buttons);
    all->addLayout(body, 1);
}

HelpViewer::~HelpViewer()
{
    // Clears the pointer however the viewer is destroyed, so the next winHelp creates a new one.
    if (theViewer == this)
        theViewer = nullptr;
}

void HelpViewer::showTopic(const HelpFile &file, size_t topic, bool remember)
{
    if (topic >= file.topics.size())
        return;
    // The topic being left goes into the history, but not on the first showing or when the same
    // topic is shown again.
    if (remember && current && (current != &file || currentTopic != topic))
        history.emplace_back(current, currentTopic);
    const bool sameFile = current == &file;
    current = &file;
    currentTopic = topic;
    const HelpTopic &t = file.topics[topic];
    widget()->setWindowTitle(toDisplay(file.caption));
    static_cast<QLabel *>(findControl(this, titleId))->setText(toDisplay(t.title));
    static_cast<QPlainTextEdit *>(findControl(this, textId))->setPlainText(toDisplay(topicText(t)));
    auto *list = static_cast<QListWidget *>(findControl(this, topicsId));
    // Refilling the list and setting its row raise selection signals. The flag makes notify()
    // ignore them; otherwise they would call showTopic again from inside itself.
    filling = true;
    // The count is compared as well, because a file registered again keeps its address but may
    // have a different number of topics.
    if (!sameFile || list->count() != static_cast<int>(file.topics.size())) {
        list->clear();
        for (const HelpTopic &each : file.topics)
            list->addItem(toDisplay(each.title));
    }
    list->setCurrentRow(static_cast<int>(topic));
    filling = false;
    static_cast<QPushButton *>(findControl(this, backId))->setEnabled(!history.empty());
}

bool HelpViewer::command(int id)
{
    if (!current)
        return false;
    if (id == indexId) {
        showTopic(*current, 0);
        return true;
    }
    if (id == backId) {
        if (history.empty())
            return true;
        // Copies the entry before pop_back destroys it. After A, B, C the history is A, B; Back
        // shows B and leaves A. Passing false keeps C out of the history, or Back would swap
        // between B and C for ever.
        auto [f, t] = history.back();
        history.pop_back();
        showTopic(*f, t, false);
        return true;
    }
    return false;
}

bool HelpViewer::notify(int controlId, int code)
{
    if (controlId != topicsId || code != LBN_SELCHANGE || filling || !current)
        return false;
    int row = static_cast<QListWidget *>(findControl(this, topicsId))->currentRow();
    // The row is the topic's index, because the list is filled in topic order; -1 means no row is
    // current.
    if (row >= 0)
        showTopic(*current, static_cast<size_t>(row));
    return true;
}
