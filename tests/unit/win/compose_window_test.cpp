// The compose windows as they open: each mode's fields in their controls and the body's lines,
// the 255-character limit of a field, and the character set the text is handed over in.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>
#include <map>

#include "mail/mail_store.h"
#include "news/group_database.h"
#include "news/news_engine.h"
#include "platform/win/display_text.h"
#include "platform/win/message_box.h"
#include "ui/body_editor.h"
#include "ui/compose_window.h"
#include "qt_environment.h"
#include "tests/unit/temp_dir.h"

namespace {

// Opens compose windows inside a bare MDI frame, with a mail store over a temporary directory, and
// checks both what they show and what they would hand to a sender. One prepared article serves
// every mode of the first test, so differences between the rows come from the mode alone. The
// character-set test goes through a subclass that makes the window's takeText callable and answers
// a message box from a timer, because that box runs its own loop inside the call.
class ComposeFrame : public MdiFrame {
public:
    ComposeFrame() : MdiFrame("Compose", "News_menu", "accelerators_1", 6) {}
};

void answered(Article &a)
{
    clearArticle(a);
    a.newsgroups = "misc.test,comp.lang.misc";
    a.from = "Ann <ann@lab.test>";
    a.replyTo = "list@lab.test";
    a.subject = "Lunch";
    a.messageId = "<7@lab.test>";
    a.keywords = "food";
    a.summary = "where to eat";
    a.distribution = "local";
    addArticleLine(a, "Subject: Lunch");
    addArticleLine(a, "");
    addArticleLine(a, "At noon?");
}

// An empty body still counts as one line, so it comes back as one empty string rather than an
// empty vector; the table therefore writes it as {""}.
std::vector<std::string> bodyLines(ComposeWindow &w)
{
    std::vector<std::string> out;
    for (int i = 0; i < w.body()->lineCount(); ++i)
        out.push_back(w.body()->lineText(i, 255));
    return out;
}

TEST(ComposeWindows, EachModeOpensWithItsFieldsAndBody)
{
    ComposeFrame frame;
    frame.widget()->resize(800, 600);
    frame.show(SW_SHOWNORMAL);
    // The directory is declared before the store, so it is destroyed after it.
    TempDir dir;
    MailStore store(dir.path() + "/");
    NewsEngine engine;
    answered(engine.article);
    GroupEntry group;
    group.name = "misc.test";
    // The engine keeps a plain pointer to this local. The group's single name also differs from
    // the article's two newsgroups, which shows where field 101 came from: post mode 0 expects
    // "misc.test", mode 1 the article's whole list.
    engine.currentGroup = &group;

    using Fields = std::map<int, std::string>;
    using Lines = std::vector<std::string>;
    // Each article line gains a ">" except the blank one, which stays blank, and the body ends
    // with an empty line after the quotation.
    const Lines quoted{"In article <7@lab.test> Ann <ann@lab.test> writes:", ">Subject: Lunch", "", ">At noon?", ""};
    // A mode number does not mean the same in both windows: post mode 0 starts with empty subject
    // and body, while mail mode 0 already fills in the address and "Re: Lunch". Post rows list
    // controls 101 to 105, mail rows only 101 to 103.
    struct Case {
        bool post;
        int mode;
        Fields fields;
        Lines body;
    } cases[] = {
        {true, 0, {{101, "misc.test"}, {102, ""}, {103, ""}, {104, ""}, {105, ""}}, {""}},
        {true, 1,
         {{101, "misc.test,comp.lang.misc"}, {102, "Re: Lunch"}, {103, "food"}, {104, "where to eat"},
          {105, "local"}},
         quoted},
        {false, 0, {{101, "list@lab.test"}, {102, "Re: Lunch"}, {103, ""}}, {""}},
        {false, 1, {{101, "list@lab.test"}, {102, "Re: Lunch"}, {103, ""}}, quoted},
        {false, 2, {{101, ""}, {102, "Lunch"}, {103, ""}},
         {"--- Forwarded message follows ---", "Subject: Lunch", "", "At noon?", ""}},
        {false, 3, {{101, ""}, {102, "Lunch"}, {103, ""}}, {"Subject: Lunch", "", "At noon?", ""}},
    };
    for (const Case &c : cases) {
        // The cast makes ComposeWindow the type of the whole conditional, so one pointer can hold
        // the result of either opener.
        ComposeWindow *w = c.post ? static_cast<ComposeWindow *>(openPostCompose(&frame, "Post Article", c.mode, engine, store))
                                  : openMailCompose(&frame, "Mail Article", c.mode, engine.article, store);
        SCOPED_TRACE(std::string(c.post ? "post" : "mail") + " mode " + std::to_string(c.mode));
        for (const auto &[id, text] : c.fields)
            EXPECT_EQ(w->fieldText(id), text) << id;
        EXPECT_EQ(bodyLines(*w), c.body);
        EXPECT_TRUE(w->body()->autoWrap);
        delete w;
    }
}

TEST(ComposeWindows, FieldsHoldAtMost255Characters)
{
    ComposeFrame frame;
    TempDir dir;
    MailStore store(dir.path() + "/");
    NewsEngine engine;
    auto *w = openMailCompose(&frame, "Mail Article", 0, engine.article, store);
    w->setFieldText(MailComposeWindow::idSubject, std::string(300, 's'));
    // All 300 characters are alike, so this checks the length kept, 255, and not which end was
    // cut.
    EXPECT_EQ(w->fieldText(MailComposeWindow::idSubject), std::string(255, 's'));
    delete w;
}

// The mail window with its Send split open: what it would hand over, and whether it asked.
class TextOfMail : public MailComposeWindow {
public:
    using MailComposeWindow::MailComposeWindow;
    // Returns what takeText returns; asked tells whether a box with a No button came up during the
    // call.
    bool take(std::vector<std::string> &fields, std::vector<std::string> &lines, bool &asked)
    {
        asked = false;
        // A question is answered No from inside its own loop.
        QTimer::singleShot(0, [&asked] {
            if (QWidget *no = messageBoxButton("No")) {
                asked = true;
                static_cast<QAbstractButton *>(no)->click();
            }
        });
        bool ok = takeText(fields, lines);
        // If takeText showed no box, the timer may not have fired yet. It is run here, finds no
        // button and leaves asked false; firing after the return would write through a dangling
        // reference.
        QCoreApplication::processEvents();
        return ok;
    }
};

TEST(ComposeWindows, TextGoesOutInTheCharacterSetItCameIn)
{
    ComposeFrame frame;
    frame.show(SW_SHOWNORMAL);
    TempDir dir;
    MailStore store(dir.path() + "/");
    struct Case {
        const char *what;
        std::string articleLine;  // bounced as it is
        std::string typed;        // then typed into the body (UTF-8 here)
        bool asks;
        std::string firstLine;    // as handed to the sender
    } cases[] = {
        {"UTF-8 that fits the 8-bit set stays UTF-8", "caf\xc3\xa9", "", false, "caf\xc3\xa9"},
        {"the 8-bit set stays as it is", "caf\xe9", "", false, "caf\xe9"},
        {"UTF-8 that came in takes typed text along", "caf\xc3\xa9", "\xd0\x9f", false, "\xd0\x9f" "caf\xc3\xa9"},
        {"typed text beyond the set is asked about", "caf\xe9", "\xd0\x9f", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Article a;
        addArticleLine(a, c.articleLine);
        TextOfMail w(&frame, "Bounce article", 3, a, store);
        w.show(SW_SHOWNORMAL);
        // Typed text goes in front of the article's, so both end up in the first line, the only
        // one compared.
        w.body()->moveCursor(QTextCursor::Start);
        w.body()->insertPlainText(QString::fromUtf8(c.typed.c_str()));
        std::vector<std::string> fields, lines;
        bool asked = false;
        bool ok = w.take(fields, lines, asked);
        EXPECT_EQ(asked, c.asks);
        // Answering No makes takeText fail, so the row that asks has no lines to compare and its
        // firstLine stays empty.
        EXPECT_EQ(ok, !c.asks);
        if (ok) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], c.firstLine);
        }
    }
}

} // namespace
