/*
 * Checks how an article's lines are stored, cleared and written to disk, how rot13 maps bytes, and
 * how address texts split into a name and an address. The article tests fill an Article through
 * addArticleLine, then look at its lines, its overflow flag and its running width. parseAddress
 * also shortens the text it is given, so a list is read by calling it until nothing is left.
 */
#include <gtest/gtest.h>

#include "news/address.h"
#include "news/article.h"
#include "news_test_support.h"

TEST(Article, LinesAndClear)
{
    Article a;
    addArticleLine(a, "first");
    addArticleLine(a, "");
    // A line is cut to 255 characters before its width is measured, so the 300 offered here give a
    // maxLineLength of 255.
    addArticleLine(a, std::string(300, 'x'));
    addArticleLine(a, "last");
    ASSERT_EQ(a.lines.count(), 4);
    EXPECT_EQ(a.lines.at(1).text, "");
    EXPECT_EQ(a.lines.at(2).text.size(), 255u);
    EXPECT_EQ(a.maxLineLength, 255);

    a.from = "f";
    a.date = "d";
    a.cc = "c";
    // Raised by hand, so that the check below proves clearArticle lowers it.
    a.lines.overflowed = true;
    clearArticle(a);
    EXPECT_EQ(a.lines.count(), 0);
    EXPECT_FALSE(a.lines.overflowed);
    EXPECT_EQ(a.maxLineLength, 0);
    for (const PString *f : {&a.newsgroups, &a.to, &a.from, &a.subject, &a.messageId, &a.keywords, &a.summary,
                             &a.references, &a.distribution, &a.replyTo, &a.cc, &a.date})
        EXPECT_TRUE(f->empty());
}

TEST(Article, LinesThatCannotBeStored)
{
    Article a;
    a.lines.setCapacity(2);
    addArticleLine(a, "one");
    addArticleLine(a, "two");
    addArticleLine(a, "three and more");
    EXPECT_EQ(a.lines.count(), 2);
    EXPECT_TRUE(a.lines.overflowed);
    EXPECT_EQ(a.maxLineLength, 14);  // the width counts every line offered

    Article b;
    {
        // A refusal for lack of memory differs from a full collection: the line is dropped but
        // overflowed stays false.
        BudgetScope budget(-1);
        addArticleLine(b, "refused while memory is low");
    }
    EXPECT_EQ(b.lines.count(), 0);
    EXPECT_FALSE(b.lines.overflowed);
    EXPECT_EQ(b.maxLineLength, 27);
}

TEST(Article, Rot13)
{
    EXPECT_EQ(rot13("Hello, World! 123 az AZ mn MN"), "Uryyb, Jbeyq! 123 nm NM za ZA");
    // Two turns of 13 make 26, the whole alphabet, so a second pass must restore all 256 byte
    // values.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += char(c);
    std::string once = rot13(all);
    EXPECT_EQ(rot13(once), all);
    for (int c = 0; c < 256; ++c) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            EXPECT_EQ(once[c], char(c));
        }
    }
}

TEST(Article, WriteLines)
{
    TempDir dir;
    Article a;
    addArticleLine(a, "Subject: x");
    addArticleLine(a, "");
    addArticleLine(a, "body");
    std::string f = dir.file("saved.txt");
    EXPECT_TRUE(writeArticleLines(f, false, a));
    EXPECT_EQ(readFile(f), "Subject: x\r\n\r\nbody\r\n");
    EXPECT_TRUE(writeArticleLines(f, true, a));
    EXPECT_EQ(readFile(f), "Subject: x\r\n\r\nbody\r\nSubject: x\r\n\r\nbody\r\n");
    EXPECT_TRUE(writeArticleLines(f, false, a));
    EXPECT_EQ(readFile(f), "Subject: x\r\n\r\nbody\r\n");

    // Missing parent directories are not created; the call just fails.
    EXPECT_FALSE(writeArticleLines(dir.file("no/such/dir.txt"), false, a));
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
    EXPECT_FALSE(writeArticleLines(dir.path(), true, a));  // a directory

    Article big;
    for (int i = 0; i < 2000; ++i)
        addArticleLine(big, std::string(200, 'y'));
    EXPECT_FALSE(writeArticleLines("/dev/full", false, big));  // the write error is reported
}

TEST(Address, Forms)
{
    // rest is what remains after the first entry. A comma inside quotes, parentheses or angle
    // brackets does not end an entry, so "x@y (Doe, John), z@w" splits after the closing
    // parenthesis and leaves "z@w".
    struct Case {
        std::string text, name, address, rest;
    } cases[] = {
        {"jd@example.com (John Doe)", "John Doe", "jd@example.com", ""},
        {"John Doe <jd@example.com>", "John Doe", "jd@example.com", ""},
        {"\"John Doe\" <jd@example.com>", "John Doe", "jd@example.com", ""},
        {"jd@example.com", "jd@example.com", "jd@example.com", ""},
        {"  jd@example.com  ", "jd@example.com", "jd@example.com", ""},
        {"(a (b) c) x@y", "a (b) c", "x@y", ""},
        {"x@y (a (b (c)) d)", "a (b (c)) d", "x@y", ""},
        {"a@b, c@d", "a@b", "a@b", "c@d"},
        {"A <a@b>,    \"C, Jr.\" <c@d>, e@f", "A", "a@b", "\"C, Jr.\" <c@d>, e@f"},
        {"x@y (Doe, John), z@w", "Doe, John", "x@y", "z@w"},
        {"<a,b@c> tail, next", "tail", "a,b@c", "next"},
        {"Name <a@b> more words", "Name  more words", "a@b", ""},
        {"", "", "", ""},
        {",", "", "", ""},
        {"(unclosed x@y", "unclosed x@y", "", ""},
        {"\"open <x@y>", "open <x@y>", "", ""},
        {"Name <open@y", "Name", "open@y", ""},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        ParsedAddress p = parseAddress(text);
        EXPECT_EQ(p.name, c.name) << c.text;
        EXPECT_EQ(p.address, c.address) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
        EXPECT_EQ(displayName(c.text), c.name);
        EXPECT_EQ(addressOf(c.text), c.address);
    }
    // A list taken one by one.
    std::string list = "a@b (A), B <b@c>, c@d";
    std::vector<std::string> got;
    // The list shrinks to "B <b@c>, c@d", then "c@d", then nothing, which ends the loop.
    while (!list.empty())
        got.push_back(parseAddress(list).address);
    EXPECT_EQ(got, (std::vector<std::string>{"a@b", "b@c", "c@d"}));
    std::string longText(1000, 'n');
    EXPECT_EQ(displayName(longText).size(), 255u);
}
