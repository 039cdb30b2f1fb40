// The extract command over a selection of articles, with the prompts answered by hooks the way
// the input dialog and message boxes would answer them, and the open offer started for real.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>

#include "core/ask.h"
#include "core/busy.h"
#include "core/settings.h"
#include "mail/extract.h"
#include "mail/uu_part_order.h"
#include "news/article.h"
#include "platform/win/base/profile.h"
#include "platform/win/base/win_exec.h"
#include "tests/unit/temp_dir.h"

namespace {

// Tests the extract command from directory prompt to opened file, with nobody at the keyboard. A
// selection kept in memory supplies articles and logs what is loaded, while two hooks answer the
// directory prompt and the message boxes and record each one. A test sets the answers, runs the
// command and compares the records, the settings and the files on disk. The hooks have to be in
// place before the command runs, and the records build up until a test clears them. The later
// tests also call the part-number and open-command helpers directly.
struct Box {
    std::string text, caption;
    unsigned flags;
};

// Articles held in memory as a window's selection; it counts what the command asked of it.
class Articles : public ExtractSelection {
public:
    // Only the subject and the lines are filled in. The other fields stay as a new article has
    // them.
    void add(const std::string &subject, const std::vector<std::string> &lines)
    {
        auto a = std::make_unique<Article>();
        a->subject = subject;
        for (const std::string &l : lines)
            addArticleLine(*a, l);
        items.push_back(std::move(a));
    }
    int count() const override { return int(items.size()); }
    std::string subject(int k) const override { return items[size_t(k)]->subject; }
    // The pointer still belongs to this selection. It stays good when more articles are added,
    // since the vector moves the unique_ptrs and not the articles.
    const Article *load(int k) override
    {
        loads.push_back(k);
        // Stands for Cancel pressed during the load: the flag goes up, yet this article is still
        // handed over. abortAt counts from 0, and its -1 matches no article.
        if (k == abortAt)
            abortRequested = true;
        return items[size_t(k)].get();
    }
    void showCurrentAgain() override { ++shownAgain; }

    std::vector<std::unique_ptr<Article>> items;
    std::vector<int> loads;
    int abortAt = -1;
    int shownAgain = 0;
};

class Extract : public testing::Test {
protected:
    void SetUp() override
    {
        resetSettings();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        // associate() writes into this directory and an ofstream creates no directories, so it has
        // to exist first.
        std::filesystem::create_directories(config.file("norvane"));
        inputHook = [this](const std::string &prompt, const std::string &caption, std::string &value) {
            // The value is noted before it is overwritten, so the record shows what the prompt
            // proposed and not what was entered.
            prompts.push_back(caption + "|" + prompt + "|" + value);
            // An empty enter plays Cancel: the hook gives false and leaves the value alone.
            if (!enter)
                return false;
            value = *enter;
            return true;
        };
        questionHook = [this](const std::string &text, const std::string &caption, unsigned flags) {
            boxes.push_back({text, caption, flags});
            // A box with only an OK button gets IDOK. Any other kind gets the one answer set by
            // the test, so a replace question and an open question in the same run are answered
            // alike.
            return (flags & MB_TYPEMASK) == MB_OK ? IDOK : answer;
        };
    }
    void TearDown() override
    {
        // The hooks hold this fixture's address and are global, so they must go before the fixture
        // is destroyed.
        inputHook = nullptr;
        questionHook = nullptr;
        ::unsetenv("XDG_CONFIG_HOME");
        resetSettings();
    }
    // Each call replaces the whole profile, so several associations go in one string with line
    // breaks between them. The [Mail] section in front lets a lookup show that it keeps to its own
    // section.
    void associate(const std::string &line)
    {
        std::ofstream(config.file("norvane/win.ini")) << "[Mail]\nx=y\n[Extensions]\n" << line << "\n";
    }
    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> t;
        for (const Box &b : boxes)
            t.push_back(b.text);
        return t;
    }

    TempDir config, out;
    // What the user types at the directory prompt; no value means Cancel.
    std::optional<std::string> enter;
    int answer = IDNO;
    std::vector<std::string> prompts;
    std::vector<Box> boxes;
};

// The smallest complete file: one data line that gives "Cat", the zero-length line that closes the
// data, and the end line.
const std::vector<std::string> catFile = {"begin 644 CAT.TXT", "#0V%T", "`", "end"};

TEST_F(Extract, PromptsForTheDirectoryAndRemembersIt)
{
    Articles sel;
    sel.add("cat", catFile);
    settings.extractDir = "/proposed";

    enter.reset();  // Cancel
    extractArticles(sel);
    EXPECT_EQ(prompts, std::vector<std::string>{"Extract article(s)|Directory|/proposed"});
    EXPECT_TRUE(sel.loads.empty());
    EXPECT_TRUE(boxes.empty());

    enter = out.file("not-there");
    extractArticles(sel);
    // The entered directory is remembered even though it is then refused.
    EXPECT_EQ(settings.extractDir, out.file("not-there"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Directory does not exist");
    EXPECT_EQ(boxes[0].caption, "Extract article(s)");
    EXPECT_TRUE(sel.loads.empty());

    boxes.clear();
    enter = std::string(300, 'd');
    extractArticles(sel);
    EXPECT_EQ(settings.extractDir.size(), 254u) << "the field takes at most 254 characters";

    // Nothing selected: no prompt at all.
    prompts.clear();
    // enter still holds a value here, so an empty prompt list can only mean that the prompt was
    // never reached.
    Articles none;
    extractArticles(none);
    EXPECT_TRUE(prompts.empty());
}

TEST_F(Extract, DecodesTheSelectionAndOffersToOpenTheFile)
{
    Articles sel;
    // The signature after the END cut line must not reach the file: the two data lines, one from
    // each part, join to exactly "CatCat".
    sel.add("cat (part 1 of 2)", {"From: a@b", "", "BEGIN--cut here--cut here----", "begin 644 CAT.TXT", "#0V%T",
                                  "END--cut here--cut here----", "-- ", "sig"});
    sel.add("cat (part 2 of 2)", {"From: a@b", "", "BEGIN--cut here--cut here----", "#0V%T", "`", "end",
                                  "END--cut here--cut here----"});
    // The association copies the file it is given: proof that it ran, with the path as one word.
    std::filesystem::create_directory(out.file("with blank"));
    // The entry says ".txt" while the file is CAT.TXT. The copy works only if the caret with its
    // extension becomes the real path, case included.
    associate("txt=cp ^.txt " + out.file("opened"));
    enter = out.file("with blank");

    answer = IDNO;
    extractArticles(sel);
    EXPECT_EQ(sel.loads, (std::vector<int>{0, 1}));
    EXPECT_EQ(sel.shownAgain, 1);
    std::string path = out.file("with blank/CAT.TXT");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Open " + path + "?"});
    EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, unsigned(MB_YESNO));
    EXPECT_EQ(out.read("with blank/CAT.TXT"), "CatCat");
    EXPECT_FALSE(out.exists("opened")) << "No opens nothing";

    // Again into the same directory: the file is there, so the user is asked first.
    boxes.clear();
    // One Yes serves both questions, replacing the file and then opening it.
    answer = IDYES;
    extractArticles(sel);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "File " + path + " already exists - replace it?");
    EXPECT_EQ(boxes[1].text, "Open " + path + "?");
    int status = 0;
    // Waiting for the child also makes sure that the copy is finished before "opened" is read.
    ASSERT_GT(::waitpid(-1, &status, 0), 0) << "the associated program was started";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(out.read("opened"), "CatCat");
}

TEST_F(Extract, ReportsDecodingErrorsAndStopsOnCancel)
{
    enter = out.path();
    {
        Articles sel;
        sel.add("no file here", {"just text"});
        extractArticles(sel);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Decoding error - unable to decode"});
    }
    {
        // Cancel pressed while the second article loads: the third is never asked for.
        boxes.clear();
        Articles sel;
        sel.add("a", {"begin 644 DOG.TXT", "#0V%T"});
        sel.add("b", {"#0V%T"});
        sel.add("c", {"`", "end"});
        // Index 1 is the second article. The data so far has no end line, hence the end-of-file
        // error, and no partial DOG.TXT may remain.
        sel.abortAt = 1;
        extractArticles(sel);
        EXPECT_EQ(sel.loads, (std::vector<int>{0, 1}));
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Decoding error - Unexpected end of file"});
        EXPECT_FALSE(out.exists("DOG.TXT"));
    }
    {
        // An existing file the user keeps.
        boxes.clear();
        out.write("CAT.TXT", "mine");
        answer = IDNO;
        Articles sel;
        sel.add("cat", catFile);
        extractArticles(sel);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"File " + out.file("CAT.TXT") + " already exists - replace it?",
                                                         "Decoding error - file already exists"}));
        // Refusing the replacement must leave the old content untouched.
        EXPECT_EQ(out.read("CAT.TXT"), "mine");
    }
}

// Parts numbered in their subjects: a gap or a swap the decoder could not see is refused before
// anything is loaded.
TEST_F(Extract, RefusesNumberedPartsThatAreMissingOrOutOfOrder)
{
    enter = out.path();
    // The error depends on whether the expected number turns up later. With 1, 2, 4, 5 the number
    // 3 is nowhere, so it is missing; with 1, 2, 3, 5, 4 the number 4 follows after 5, so it is
    // out of order.
    struct Case {
        std::vector<std::string> subjects;
        std::string error;
    } cases[] = {
        {{"pic.jpg (01/05) \"x\"", "pic.jpg (02/05) \"x\"", "pic.jpg (04/05) \"x\"", "pic.jpg (05/05) \"x\""},
         "part 3 of 5 missing"},
        {{"x (part 1 of 5)", "x (part 2 of 5)", "x (part 3 of 5)", "x (part 5 of 5)", "x (part 4 of 5)"},
         "part 4 of 5 out of order"},
        {{"[1/3]", "[2/3]", "[2/3]", "[3/3]"}, "part 2 of 3 repeated"},
        {{"x (part 2 of 2)"}, "part 1 of 2 missing"},
        // Fine: in order (a part 0 describes), unnumbered, or the parts of two different files.
        {{"(00/02) about", "a (01/02)", "a (02/02)"}, ""},
        {{"Re: photos", "something else"}, ""},
        {{"a (1/2)", "a (2/2)", "b (1/3)"}, ""},
        {{"mistake (3/2)", "(1/x)", "(1/2"}, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(uuPartOrderError(c.subjects), c.error) << testing::PrintToString(c.subjects);
        // The accepted lists are checked through the helper alone; only the refused ones also go
        // through the whole command.
        if (c.error.empty())
            continue;
        boxes.clear();
        Articles sel;
        for (const std::string &s : c.subjects)
            sel.add(s, catFile);
        extractArticles(sel);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Decoding error - " + c.error});
        // The check needs the subjects only, so a refusal comes before the first load.
        EXPECT_TRUE(sel.loads.empty());
    }
    // Which marker of a subject counts: the sender's, not one the user typed into the subject.
    struct Marker {
        const char *subject;
        int part, total;
    } markers[] = {
        {"holiday (2/3) pictures (part 3 of 12)", 3, 12},
        {"PIC.JPG (03/05) \"pics (1/2)\"", 3, 5},
        {"[2/4] - \"x.zip\" (2/4)", 2, 4},
    };
    // In the first subject the later marker wins over (2/3). In the second the (1/2) inside the
    // quotes is passed over, and 03 reads as 3.
    for (const Marker &m : markers) {
        int part = 0, total = 0;
        ASSERT_TRUE(uuPartMarker(m.subject, part, total)) << m.subject;
        EXPECT_EQ(part, m.part) << m.subject;
        EXPECT_EQ(total, m.total) << m.subject;
    }
}

// The command line of the open offer: the association from the profile, else xdg-open; the path
// stays one argument whatever it holds, and nothing in it is expanded.
TEST_F(Extract, OpenCommandKeepsThePathOneArgument)
{
    // The keys differ in case from each other and from the extensions looked up, so the matches
    // below must ignore case.
    associate("JPG=viewer --fit ^.jpg\ngif=show ^.thumb.png");
    std::string path = "/tmp/a \"b\" $(x) \\c/PIC.JPG";
    // Splitting the command again shows the arguments a program would get. The blanks, quotes,
    // $(x) and backslash all have to come back unchanged in a single argument.
    EXPECT_EQ(splitCommandLine(openCommandFor(path)),
              (std::vector<std::string>{"viewer", "--fit", path}));
    EXPECT_EQ(splitCommandLine(openCommandFor("/p q/X.GIF")), (std::vector<std::string>{"show", "/p q/X.thumb.png"}))
        << "a caret without the extension after it is the path without its extension";
    EXPECT_EQ(getProfileString("extensions", "jpg", "none"), "viewer --fit ^.jpg") << "names without regard to case";
    EXPECT_EQ(getProfileString("Extensions", "png", "none"), "none");
    EXPECT_EQ(getProfileString("Mail", "jpg", "none"), "none") << "only in its own section";
    // PATH is still the real one here, so a name without an extension gives no command whether or
    // not xdg-open is installed.
    EXPECT_EQ(openCommandFor("/tmp/NOEXT"), "");

    const char *oldPath = std::getenv("PATH");
    // Copied at once, because the setenv below may invalidate the pointer from getenv.
    std::string saved = oldPath ? oldPath : "";
    TempDir bin;
    ::setenv("PATH", bin.path().c_str(), 1);
    EXPECT_EQ(openCommandFor("/tmp/X.PNG"), "") << "no entry and no xdg-open: nothing to offer";
    // The script is never run; the test only looks at the command built once a program of that
    // name is on PATH.
    bin.write("xdg-open", "#!/bin/sh\n");
    ::chmod(bin.file("xdg-open").c_str(), 0755);
    EXPECT_EQ(splitCommandLine(openCommandFor("/tmp/X.PNG")), (std::vector<std::string>{"xdg-open", "/tmp/X.PNG"}));
    ::setenv("PATH", saved.c_str(), 1);
}

} // namespace
