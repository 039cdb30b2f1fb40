// The compose windows as they open: each mode's fields in their controls and the body's lines,
// and the 255-character limit of a field.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <map>

#include "mail/mail_store.h"
#include "news/group_database.h"
#include "news/news_engine.h"
#include "platform/win/display_text.h"
#include "ui/body_editor.h"
#include "ui/compose_window.h"
#include "qt_environment.h"
#include "tests/unit/temp_dir.h"

namespace {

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
    TempDir dir;
    MailStore store(dir.path() + "/");
    NewsEngine engine;
    answered(engine.article);
    GroupEntry group;
    group.name = "misc.test";
    engine.currentGroup = &group;

    using Fields = std::map<int, std::string>;
    using Lines = std::vector<std::string>;
    const Lines quoted{"In article <7@lab.test> Ann <ann@lab.test> writes:", ">Subject: Lunch", "", ">At noon?", ""};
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
    EXPECT_EQ(w->fieldText(MailComposeWindow::idSubject), std::string(255, 's'));
    delete w;
}

} // namespace
