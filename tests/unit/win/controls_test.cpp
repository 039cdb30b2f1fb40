// Dialogs from control tables driven through the automation channel as a user would, and the
// common file dialog behind chooseFile with its remembered directory and pattern.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ui/file_dialog.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/dialog.h"
#include "platform/win/event_loop.h"
#include "channel_client.h"
#include "qt_environment.h"

namespace {

// Drives dialogs the way a user would and checks what they report back. The control tests build
// one dialog from a resource table, and the dialog records each command and notification it
// receives. Requests over the automation channel come from a second thread, because the GUI thread
// has to keep pumping or sit in the modal loop to serve them. The file dialog tests instead
// install a hook that runs when the modal dialog starts, reads its state and answers it on the
// same thread.
class TestDialog : public Dialog {
public:
    TestDialog() : Dialog(nullptr, "CONTROLS_DLG") {}
    // The cast relies on the resource table declaring 102 as a list box. The order of the items
    // matters to the channel test: index 1 is comp.lang.c and index 2 is news.answers.
    void setupWindow() override
    {
        auto *list = static_cast<QListWidget *>(findControl(this, 102));
        list->addItems({"alt.test", "comp.lang.c", "news.answers"});
    }
    // Recorded first, then passed on, so the base class still acts on the id and decides the
    // result.
    bool command(int id) override
    {
        commands.push_back(id);
        return Dialog::command(id);
    }
    // Reports every notification as handled and does not pass it to the base class.
    bool notify(int id, int code) override
    {
        notifications.push_back({id, code});
        return true;
    }
    std::vector<int> commands;
    std::vector<std::pair<int, int>> notifications;
    // Looks for the exact pair anywhere in the record; how often or in which order it arrived
    // plays no part.
    bool has(int id, int code) const
    {
        return std::find(notifications.begin(), notifications.end(), std::make_pair(id, code)) != notifications.end();
    }
};

// Called at the start of each test that uses the dialog, so that none depends on another having
// run. The name must match the one TestDialog passes to its base. Control 104 is read-only and 105
// disabled to give the channel something to refuse.
void registerTestDialog()
{
    registerDialogResource({"CONTROLS_DLG",
                            "Controls",
                            200,
                            140,
                            DS_MODALFRAME | DS_CAPTION | DS_SYSMENU,
                            {{ControlKind::staticText, 99, "Name:", 4, 6, 40, 10},
                             {ControlKind::edit, 100, "", 48, 4, 140, 12},
                             {ControlKind::edit, 101, "", 4, 20, 184, 30, CS_MULTILINE | CS_VSCROLL},
                             {ControlKind::listbox, 102, "", 4, 54, 184, 40},
                             {ControlKind::checkbox, 103, "&Read only", 4, 98, 80, 12},
                             {ControlKind::edit, 104, "fixed", 90, 98, 60, 12, CS_READONLY},
                             {ControlKind::button, 105, "&Later", 154, 98, 40, 14, CS_DISABLED},
                             {ControlKind::defaultButton, 1, "OK", 40, 118, 40, 14},
                             {ControlKind::button, 2, "Cancel", 100, 118, 40, 14}}});
}

TEST(DialogControls, SizesComeFromDialogUnits)
{
    registerTestDialog();
    TestDialog d;
    d.create();
    DialogBaseUnits base = dialogBaseUnits(d.dialog()->font());
    // A base of zero would make the expected widths zero as well, so the comparisons below would
    // mean nothing.
    ASSERT_GT(base.x, 0);
    // Horizontal units are quarters of the base width and vertical ones eighths of the base
    // height. With a base of 8 by 16, for example, 200 by 140 units give 400 by 280 pixels.
    EXPECT_EQ(d.dialog()->width(), mulDivUnits(200, base.x, 4));
    EXPECT_EQ(d.dialog()->height(), mulDivUnits(140, base.y, 8));
    QWidget *edit = findControl(&d, 101);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry(), QRect(mulDivUnits(4, base.x, 4), mulDivUnits(20, base.y, 8),
                                      mulDivUnits(184, base.x, 4), mulDivUnits(30, base.y, 8)));
    EXPECT_EQ(d.title(), "Controls");
}

TEST(DialogControls, ChannelActsAsAUser)
{
    registerTestDialog();
    TestDialog d;
    d.create();
    // Declared outside the script because the client thread fills them in. They are read only
    // after pumpWhileScript has joined that thread.
    QJsonObject setText, typed, selected, activated, clicked, dump, disabled, readonlySet, okClick;
    pumpWhileScript(QtEnvironment::channelPath(), [&](Client &c) {
        setText = c.request({{"op", "set_text"}, {"window", "Controls"}, {"control", 100}, {"text", "Name one"}});
        typed = c.request({{"op", "type"}, {"window", "Controls"}, {"control", 101}, {"text", "Hi\nthere"}});
        selected = c.request({{"op", "select"}, {"window", "Controls"}, {"control", 102}, {"text", "news.answers"}});
        activated = c.request({{"op", "activate"}, {"window", "Controls"}, {"control", 102}, {"index", 1}});
        clicked = c.request({{"op", "click"}, {"window", "Controls"}, {"control", 103}});
        disabled = c.request({{"op", "click"}, {"window", "Controls"}, {"control", 105}});
        readonlySet = c.request({{"op", "set_text"}, {"window", "Controls"}, {"control", 104}, {"text", "x"}});
        // Comes last, so the dump shows the state that all the earlier requests left behind.
        dump = c.request({{"op", "dump"}, {"window", "Controls"}});
    });
    for (const QJsonObject *o : {&setText, &typed, &selected, &activated, &clicked})
        EXPECT_TRUE(o->value("ok").toBool()) << o->value("error").toString().toStdString();
    EXPECT_FALSE(disabled.value("ok").toBool());
    // The refusal must also leave no trace: the text stays "fixed" and no EN_CHANGE is recorded
    // for 104.
    EXPECT_FALSE(readonlySet.value("ok").toBool());
    EXPECT_EQ(d.controlText(100), "Name one");
    EXPECT_EQ(d.controlText(101), "Hi\nthere");
    EXPECT_TRUE(d.controlChecked(103));
    EXPECT_EQ(d.controlText(104), "fixed");
    // The check box told the dialog, as a user's click does; the disabled button did not.
    EXPECT_NE(std::find(d.commands.begin(), d.commands.end(), 103), d.commands.end());
    EXPECT_EQ(std::find(d.commands.begin(), d.commands.end(), 105), d.commands.end());
    // The notifications a user's typing, click and double click send.
    EXPECT_TRUE(d.has(100, EN_CHANGE));
    EXPECT_TRUE(d.has(101, EN_CHANGE));
    EXPECT_TRUE(d.has(102, LBN_SELCHANGE));
    EXPECT_TRUE(d.has(102, LBN_DBLCLK));
    EXPECT_FALSE(d.has(104, EN_CHANGE));

    QJsonObject memo = controlById(dump, 101);
    EXPECT_EQ(memo.value("kind").toString(), "edit");
    EXPECT_EQ(memo.value("lines").toArray(), (QJsonArray{"Hi", "there"}));
    EXPECT_EQ(memo.value("caret").toArray(), (QJsonArray{1, 5}));
    QJsonObject list = controlById(dump, 102);
    EXPECT_EQ(list.value("kind").toString(), "listbox");
    EXPECT_EQ(list.value("items").toArray().size(), 3);
    // The select request chose index 2; the later activate request moved the selection to index 1.
    EXPECT_EQ(list.value("selected").toArray(), (QJsonArray{1}));
    EXPECT_EQ(controlById(dump, 103).value("kind").toString(), "checkbox");
    EXPECT_TRUE(controlById(dump, 103).value("checked").toBool());
    EXPECT_TRUE(controlById(dump, 104).value("readonly").toBool());
    EXPECT_FALSE(controlById(dump, 105).value("enabled").toBool());
    EXPECT_EQ(controlById(dump, 99).value("text").toString(), "Name:");
}

TEST(DialogControls, ModalDialogAnswersOkThroughItsButton)
{
    registerTestDialog();
    TestDialog d;
    int result = 0;
    QJsonObject state, clickOk;
    std::thread t([&] {
        Client c(QtEnvironment::channelPath());
        // Waits until the program reports its modal state; a click sent before execute has opened
        // the dialog would find nothing to press. The dialog is then addressed as "modal" instead
        // of by its title.
        state = c.request({{"op", "wait_idle"}, {"timeout_ms", 20000}});
        clickOk = c.request({{"op", "click"}, {"window", "modal"}, {"control", 1}});
    });
    // Blocks this thread until the dialog ends, so the client has to be started beforehand.
    result = d.execute();
    // Only after the join may the answers written by the client thread be read.
    t.join();
    EXPECT_EQ(state.value("state").toString(), "modal");
    EXPECT_TRUE(clickOk.value("ok").toBool()) << clickOk.value("error").toString().toStdString();
    // The result is the id of the button that was pressed.
    EXPECT_EQ(result, 1);
}

// One call of chooseFile: the two strings passed in, the answer given, the directory and name the
// dialog should open with, and both strings afterwards. With an empty answer the dialog is
// cancelled, and the strings must come back unchanged.
struct ChooseCase {
    std::string fileName, pattern;  // before
    bool open;
    std::string answer;             // path typed into the dialog; empty: Cancel
    std::string startDirectory, proposed;
    std::string fileAfter, patternAfter;
    bool result;
};

TEST(ChooseFile, RemembersDirectoryAndPattern)
{
    // The process id keeps test runs going on at the same time out of each other's files.
    std::string dir = "/tmp/nvchoose-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    ::mkdir((dir + "/sub").c_str(), 0700);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // dialog looks for it.
    std::ofstream(dir + "/sub/notes.txt") << "x";
    std::ofstream(dir + "/sub/data.uue") << "x";
    const std::string accented = dir + "/sub/caf\xC3\xA9.txt";  // a UTF-8 name, as the file system holds it
    std::ofstream(accented) << "x";
    const ChooseCase cases[] = {
        // The pattern names where to start when there is no file name yet.
        {"", dir + "/*.txt", true, dir + "/sub/notes.txt", dir + "/", "*.txt", dir + "/sub/notes.txt",
         dir + "/sub/*.txt", true},
        // A file name wins over the pattern; the new pattern takes the chosen file's extension.
        {dir + "/sub/notes.txt", dir + "/*.*", true, dir + "/sub/data.uue", dir + "/sub/", "notes.txt",
         dir + "/sub/data.uue", dir + "/sub/*.uue", true},
        // Save As may name a file that does not exist yet.
        {"", dir + "/sub/*.*", false, dir + "/sub/new.log", dir + "/sub/", "*.*", dir + "/sub/new.log",
         dir + "/sub/*.log", true},
        // Save As with the bare pattern proposed, answered with an existing file elsewhere: the
        // path wins over the proposed wildcard name and no overwrite question comes up.
        {"", "*.*", false, dir + "/sub/notes.txt", "", "*.*", dir + "/sub/notes.txt", dir + "/sub/*.txt", true},
        // The chosen path comes back as the file system's bytes, so the file can be opened.
        {"", dir + "/sub/*.txt", true, accented, dir + "/sub/", "*.txt", accented, dir + "/sub/*.txt", true},
        // Cancel changes nothing.
        {"keep.txt", dir + "/*.txt", true, "", "", "keep.txt", "keep.txt", dir + "/*.txt", false},
    };
    // The hooks set below refer to locals of this test, so the earlier hook is put back after each
    // dialog, before those locals go away.
    auto previousHook = currentModalStartHook();
    for (const ChooseCase &c : cases) {
        OpenFileDialog seen{};
        std::string err;
        setModalStartHook([&] {
            ASSERT_FALSE(openFileDialogs().empty());
            // Copied, because the checks run after chooseFile has returned and the dialog is
            // closed.
            seen = openFileDialogs().back();
            ASSERT_TRUE(answerFileDialog(c.answer, c.answer.empty(), err)) << err;
        });
        // chooseFile writes its results into both strings, so it gets copies and the table stays
        // intact.
        std::string fileName = c.fileName, pattern = c.pattern;
        // The length is given because the text contains null characters and would otherwise end
        // after "Text Files". The first pair takes 11 + 6 characters and the second 10 + 4, which
        // makes 31; the 32nd is the literal's own terminating null.
        bool result = chooseFile(fileName, pattern, std::string("Text Files\0*.txt\0All Files\0*.*\0", 32), c.open);
        setModalStartHook(previousHook);
        EXPECT_EQ(result, c.result) << c.answer;
        EXPECT_EQ(fileName, c.fileAfter);
        EXPECT_EQ(pattern, c.patternAfter);
        EXPECT_EQ(seen.title, c.open ? "Open" : "Save As");
        EXPECT_EQ(seen.directory, c.startDirectory);
        EXPECT_EQ(seen.file, c.proposed);
        // Each name and pattern pair becomes "name (pattern)", and the pairs are joined by ";;",
        // the form Qt's file dialog takes.
        EXPECT_EQ(seen.filter, "Text Files (*.txt);;All Files (*.*)");
    }
    // Open refuses a file that does not exist, as the dialog's file-must-exist flag does.
    setModalStartHook([&] {
        std::string err;
        EXPECT_FALSE(answerFileDialog(dir + "/sub/missing.txt", false, err));
        EXPECT_FALSE(err.empty());
        // The refused answer leaves the dialog open, so it is cancelled here; otherwise chooseFile
        // below would not return.
        answerFileDialog("", true, err);
    });
    std::string f, p = dir + "/*.txt";
    EXPECT_FALSE(chooseFile(f, p, std::string("Text Files\0*.txt\0", 17), true));
    setModalStartHook(previousHook);
}

} // namespace
