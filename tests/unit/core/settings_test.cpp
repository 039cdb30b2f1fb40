/*
 * Follows a setting from a line of text into memory and back. splitSettingLine separates key and
 * value, applySettingLine stores the value in settings or netSettings, and settingValueText gives
 * the text a save would write; loadSettingsFile and saveSettingsFile do the same for whole files.
 * All of it works on globals, so the fixture restores them around each test and many tables reset
 * them again for each row. Locks and per-user keys restrict which keys a save may write, and the
 * TLS and SMTP login keys appear in a file only once they have been set.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/password_scrambler.h"
#include "core/settings.h"
#include "tests/unit/temp_dir.h"

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // The screen resolution and viewer colour go first because resetSettings takes its defaults
    // from the screen. The NetWare names and mode are separate globals and are cleared one by one.
    void SetUp() override
    {
        setScreenDpi(96);
        setDefaultViewerColour(0);
        resetSettings();
        netWareMode = false;
        loginName.clear();
        binderyFullName.clear();
    }
    // Runs the set-up once more, so that tests after this one find 96 dpi and no login name.
    void TearDown() override { SetUp(); }
    TempDir dir;
};

// Joins the lines the way the writer does, with CR LF after each one including the last.
std::string lines(std::initializer_list<const char *> ls)
{
    std::string s;
    for (const char *l : ls)
        s += std::string(l) + "\r\n";
    return s;
}

// ---- line syntax --------------------------------------------------------------------------

struct SplitCase {
    const char *line;
    const char *key;
    const char *value;
};

// With an equals sign the key loses its blanks and its capitals; without one, the first word is
// the key exactly as typed. Quotes go only when the value has at least two characters and both its
// first and last are quotes.
TEST_F(SettingsTest, SplitsLines)
{
    const SplitCase cases[] = {
        {"nntp-host=news", "nntp-host", "news"},
        {"  NNTP-Host \t= News", "nntp-host", "News"},        // key: blanks removed, lower-cased
        {"N N T P-host=x", "nntp-host", "x"},
        {"a=b=c", "a", "b=c"},                                  // only the first equals sign splits
        {"site = \t  example.org  ", "site", "example.org  "},  // trailing blanks stay
        {"NNTP-Host News", "NNTP-Host", "News"},                // no '=': first word as written
        {"   word   rest of it ", "word", "rest of it "},
        {"word\tvalue", "word\tvalue", ""},                     // only spaces delimit the word
        {"fullname=\"Ann Other\"", "fullname", "Ann Other"},
        {"fullname=\"", "fullname", "\""},                      // one quote is kept
        {"fullname=\"\"", "fullname", ""},
        {"fullname=\"a\"b\"", "fullname", "a\"b"},              // only the outer pair goes
        {"fullname=\"a\" ", "fullname", "\"a\" "},              // the last character is a blank
        {"fullname=  \"a\"", "fullname", "a"},                  // leading blanks go first
        {"", "", ""},
        {"   ", "", ""},
        {"; comment = x", ";comment", "x"},
        {"=value", "", "value"},
    };
    for (const auto &c : cases) {
        // The question marks show up in the comparison if the function leaves an output untouched.
        std::string key = "?", value = "?";
        splitSettingLine(c.line, key, value);
        EXPECT_EQ(key, c.key) << "line: " << c.line;
        EXPECT_EQ(value, c.value) << "line: " << c.line;
    }
}

// The returned key is whatever the split gave, whether or not it names a setting. A comment line
// becomes a key such as ";nntp-host", which matches nothing, and that is how comments are passed
// over.
TEST_F(SettingsTest, ApplyGivesTheKeyAndIgnoresUnknownOnes)
{
    EXPECT_EQ(applySettingLine("NNTP-Host = News"), "nntp-host");
    EXPECT_EQ(settings.nntpHost, "news");
    EXPECT_EQ(applySettingLine("NNTP-Host other"), "NNTP-Host");  // case-sensitive: no match
    EXPECT_EQ(settings.nntpHost, "news");
    EXPECT_EQ(applySettingLine("nntp-host other"), "nntp-host");   // without '=' the word is the key
    EXPECT_EQ(settings.nntpHost, "other");
    EXPECT_EQ(applySettingLine("; nntp-host=x"), ";nntp-host");
    EXPECT_EQ(settings.nntpHost, "other");
}

// ---- readings of every key ----------------------------------------------------------------

struct ReadingCase {
    const char *line;
    const char *key;       // saved key whose writer text is compared
    const char *expected;  // what the writer would write
};

// Values are compared as the text the writer would produce, so a row shows both what the reader
// accepted and the normal form it is saved in.
TEST_F(SettingsTest, ReadsEverySavedKey)
{
    const std::string long300(300, 'x');
    // Out-of-range numbers are clamped and not refused: mtu to 60..1500, mss to 20..1460, rwin to
    // 20..4096. vector is read as hexadecimal and ends as 00 or within 60..7F, so 5 becomes 60 and
    // 100 becomes 7F. title-format is held in 16 unsigned bits, so -1 reads back as 65535.
    const ReadingCase cases[] = {
        {"vector=0x61", "vector", "61"},  // the x is skipped
        {"vector=61", "vector", "61"},
        {"vector=7f", "vector", "7F"},
        {"vector=5", "vector", "60"},
        {"vector=0", "vector", "00"},
        {"vector=zz", "vector", "00"},
        {"vector=100", "vector", "7F"},
        {"vector=62 63", "vector", "62"},  // first word only
        {"myip=BOOTP", "myip", "bootp"},
        {"myip=10.1.2.3", "myip", "10.1.2.3"},
        {"netmask=255.255.255.0", "netmask", "255.255.255.0"},
        {"netmask=10.1", "netmask", "10.1.0.0"},
        {"netmask=junk", "netmask", "0.0.0.0"},
        {"mygateway=192.168.77.1", "mygateway", "192.168.77.1"},
        {"mtu=576", "mtu", "576"},
        {"mtu=9000", "mtu", "1500"},
        {"mtu=10", "mtu", "60"},
        {"mtu=-5", "mtu", "60"},
        {"mtu=abc", "mtu", "60"},  // malformed reads 0, then the clamp
        {"mtu=1000 bytes", "mtu", "1000"},
        {"mss=5", "mss", "20"},
        {"mss=2000", "mss", "1460"},
        {"mss=536", "mss", "536"},
        {"rwin=100000", "rwin", "4096"},
        {"rwin=1", "rwin", "20"},
        {"rwin=2048", "rwin", "2048"},
        {"user=j doe", "user", "jdoe"},
        {"site=  example.org ", "site", "example.org "},
        {"fullname=\"Ann  Other\"", "fullname", "Ann  Other"},
        {"fullname=\"", "fullname", "\""},
        {"nntp-host= News.Example ", "nntp-host", "news.example"},
        {"smtp-host=Mail Host", "smtp-host", "mailhost"},
        {"time-host=10.0.0.9", "time-host", "10.0.0.9"},
        {"dns-host=10.0.0.8", "dns-host", "10.0.0.8"},
        {"domain=Example.ORG lab", "domain", "Example.ORG lab"},
        {"organization=The  Firm  ", "organization", "The  Firm  "},
        {"signame=my sig.txt", "signame", "mysig.txt"},
        {"options=5", "options", "5"},
        {"options=7", "options", "7"},
        {"options=12", "options", "12"},
        {"options=x", "options", "0"},
        {"options=5 ", "options", "5"},  // trailing blanks do not count
        {"options=5 x", "options", "0"},  // the rest of the value must be the number
        {"title-format=9", "title-format", "9"},  // not validated
        {"title-format=-1", "title-format", "65535"},
        {"viewer-font=Courier,-13,0,0,0,700,1,0,0,0,0,0,0,49", "viewer-font",
         "Courier,-13,0,0,0,700,1,0,0,0,0,0,0,49"},
        {"viewer-font=Courier", "viewer-font", "Courier,0,0,0,0,0,0,0,0,0,0,0,0,0"},
        {"viewer-font=Sans,-16,7", "viewer-font", "Sans,-16,7,0,0,0,0,0,0,0,0,0,0,0"},
        {"viewer-colour=16711680", "viewer-colour", "16711680"},
        {"viewer-colour=red", "viewer-colour", "0"},
        {"win-posn=0 1 -1 -1 -1 -1 10 20 600 400", "win-posn", "0 1 -1 -1 -1 -1 10 20 600 400"},
        {"win-posn=2 3", "win-posn", "2 3 0 0 0 0 0 0 0 0"},
        {"pop-host=Pop.Example", "pop-host", "Pop.Example"},
        {"pop-username=Ann O", "pop-username", "Ann O"},
        {"pop-readonly=1", "pop-readonly", "1"},
        {"pop-readonly=0", "pop-readonly", "0"},
        {"pop-readonly=junk", "pop-readonly", "0"},
        {"nntp-username=tester", "nntp-username", "tester"},
        {"extract-dir=/tmp/x y", "extract-dir", "/tmp/x y"},
        {"insert-path=/home/*.txt", "insert-path", "/home/*.txt"},
        {"attach-path=/a/*.*", "attach-path", "/a/*.*"},
        {"save-filename=out.txt", "save-filename", "out.txt"},
        {"save-path=/s/*.*", "save-path", "/s/*.*"},
        {"time-zone=EST5EDT", "time-zone", "EST5EDT"},
        {"last-forward=a@b.example", "last-forward", "a@b.example"},
    };
    for (const auto &c : cases) {
        // Starting each row from the defaults keeps a rejected value from being hidden by the one
        // before it.
        resetSettings();
        applySettingLine(c.line);
        EXPECT_EQ(settingValueText(c.key), c.expected) << "line: " << c.line;
    }
}

TEST_F(SettingsTest, CutsEveryTextToItsLimit)
{
    const std::string big(300, 'y');
    struct Limit {
        const char *key;
        size_t max;
    } limits[] = {{"myip", 40},          {"user", 80},          {"site", 80},          {"fullname", 80},
                  {"nntp-host", 79},     {"smtp-host", 79},     {"domain", 255},       {"organization", 80},
                  {"signame", 80},       {"pop-host", 79},      {"pop-username", 80},  {"nntp-username", 80},
                  {"extract-dir", 255},  {"insert-path", 255},  {"attach-path", 255},  {"save-filename", 255},
                  {"save-path", 255},    {"time-zone", 80},     {"last-forward", 255}};
    for (const auto &l : limits) {
        resetSettings();
        // The line itself is cut to 255 characters first.
        std::string line = std::string(l.key) + "=" + big;
        applySettingLine(line);
        // Whichever limit is reached first applies. For domain the line leaves 255 - 6 - 1 = 248
        // characters, less than its own 255; for site the line would leave 250, so its limit of 80
        // decides.
        size_t expected = std::min(l.max, 255 - std::string(l.key).size() - 1);
        EXPECT_EQ(settingValueText(l.key), std::string(expected, 'y')) << l.key;
    }
    applySettingLine("pop-password=" + big);
    // The password is measured in memory because its saved text is scrambled.
    EXPECT_EQ(settings.popPassword.size(), 80u);
}

// These keys have no writer text to compare, so the test looks at the fields they set.
TEST_F(SettingsTest, ReadsTheKeysThatAreNeverWritten)
{
    applySettingLine("protect");
    EXPECT_TRUE(settings.protectMode);
    applySettingLine("timeout=30");
    EXPECT_EQ(settings.readTimeout, 30);
    applySettingLine("timeout=30s");
    EXPECT_EQ(settings.readTimeout, 30) << "no number: the value there is kept";
    applySettingLine("timeout = 45 \t");
    EXPECT_EQ(settings.readTimeout, 45);
    applySettingLine("nobatch");
    EXPECT_FALSE(settings.batchMode);

    // Blanks are removed and a closing slash is added if it is missing. An empty value becomes the
    // current directory.
    const std::pair<const char *, const char *> maildirs[] = {
        {"maildir=/var/mail", "/var/mail/"},
        {"maildir=/var/mail/", "/var/mail/"},
        {"maildir= /my mail/x", "/mymail/x/"},
        {"maildir=", "./"},
    };
    for (const auto &[line, dir] : maildirs) {
        applySettingLine(line);
        EXPECT_EQ(settings.mailDirectory, dir) << line;
    }
    // The limit of 79 includes the slash: 78 characters of the path are kept and the slash
    // follows.
    applySettingLine("maildir=/" + std::string(100, 'm'));
    EXPECT_EQ(settings.mailDirectory.size(), 79u);
    EXPECT_EQ(settings.mailDirectory.back(), '/');

    EXPECT_FALSE(settings.protocolLogOn);
    applySettingLine("debug=TI");
    EXPECT_TRUE(settings.protocolLogOn);
    EXPECT_EQ(settings.debugFlags, 40);
    EXPECT_EQ(netSettings.traceFlags, 40);
    applySettingLine("debug=eazu");  // z is no letter of ours; bits add to what is there
    EXPECT_EQ(settings.debugFlags, 40 | 1 | 2 | 128);

    // The reset clears the flags that debug set, so the log flag checked next can come from dbfile
    // alone.
    resetSettings();
    applySettingLine("dbfile=/tmp/My Log.txt");
    EXPECT_TRUE(settings.protocolLogOn);
    EXPECT_EQ(settings.dbfile, "/tmp/MyLog.txt");
    EXPECT_EQ(settingValueText("dbfile"), "");  // not a saved key
}

// 13 is 1 + 4 + 8. Bit 0 follows fullHeaders and bit 2 follows wordWrap, while bit 3 is carried
// through as read. Clearing the two flags in turn gives 12 and then 8, and setting fullHeaders
// again gives 9.
TEST_F(SettingsTest, OptionsDriveTheViewFlagsAndComeBackWithThem)
{
    applySettingLine("options=13");  // bits 0, 2 and 3
    EXPECT_TRUE(settings.fullHeaders);
    EXPECT_TRUE(settings.wordWrap);
    settings.fullHeaders = false;
    EXPECT_EQ(settingValueText("options"), "12");  // bit 3 as read stays
    settings.wordWrap = false;
    EXPECT_EQ(settingValueText("options"), "8");
    settings.fullHeaders = true;
    EXPECT_EQ(settingValueText("options"), "9");
}

// The asterisk is replaced when the line is applied, not when the value is used. The login names
// must therefore be known before the settings are read; otherwise the result is an empty text.
TEST_F(SettingsTest, NetWareNamesForAsterisk)
{
    loginName = "jdoe";
    binderyFullName = "Jane Doe";
    applySettingLine("user=*");
    applySettingLine("fullname=*");
    EXPECT_EQ(settings.user, "jdoe");
    EXPECT_EQ(settings.fullname, "Jane Doe");
    loginName.clear();
    binderyFullName.clear();
    applySettingLine("user=*");
    applySettingLine("fullname=*");
    EXPECT_EQ(settings.user, "");
    EXPECT_EQ(settings.fullname, "");
}

// The flag tells a file without win-posn apart from one that gives ten zeros. The last four of the
// ten numbers, 10 20 600 400, land at indexes 6 to 9.
TEST_F(SettingsTest, WindowPlacementIsMarkedGiven)
{
    EXPECT_FALSE(settings.windowPlacementGiven);
    applySettingLine("win-posn=0 1 -1 -1 -1 -1 10 20 600 400");
    EXPECT_TRUE(settings.windowPlacementGiven);
    EXPECT_EQ(settings.windowPlacement[6], 10);
    EXPECT_EQ(settings.windowPlacement[9], 400);
}

// ---- viewer font ---------------------------------------------------------------------------

TEST_F(SettingsTest, ViewerFontDefaultFollowsTheScreen)
{
    // The default height is minus an eighth of the resolution: 96 dpi gives -12, 120 gives -15 and
    // 144 gives -18.
    EXPECT_EQ(settingValueText("viewer-font"), "system,-12,0,0,0,0,0,0,0,0,0,0,0,0");
    setScreenDpi(120);
    EXPECT_EQ(settingValueText("viewer-font"), "system,-15,0,0,0,0,0,0,0,0,0,0,0,0");
    applySettingLine("viewer-font=Mono,-20");
    resetSettings();  // the reset keeps the screen's default
    EXPECT_EQ(settings.viewerFont.height, -15);
    // The new resolution reaches the current font at once, with no further reset.
    setScreenDpi(144);
    EXPECT_EQ(settings.viewerFont.height, -18);
}

// The text lists the face name and then the numbers in a fixed order. The parsed font is turned
// back into text for the comparison, which covers all the fields in one step.
TEST_F(SettingsTest, FontTextRoundTrips)
{
    LogFont f;
    f.faceName = "DejaVu Sans Mono";
    f.height = -17;
    f.width = 3;
    f.escapement = 900;
    f.orientation = -900;
    f.weight = 700;
    f.italic = 1;
    f.underline = 1;
    f.strikeOut = 1;
    f.charSet = 255;
    f.outPrecision = 3;
    f.clipPrecision = 2;
    f.quality = 1;
    f.pitchAndFamily = 49;
    std::string text = fontText(f);
    EXPECT_EQ(text, "DejaVu Sans Mono,-17,3,900,-900,700,1,1,1,255,3,2,1,49");
    LogFont g = parseFontText(text);
    EXPECT_EQ(fontText(g), text);
    EXPECT_EQ(parseFontText("").faceName, "");
    // The face name is cut to 31 characters, what a Windows LOGFONT holds beside its closing null.
    EXPECT_EQ(parseFontText(std::string(40, 'F') + ",1").faceName.size(), 31u);
}

// ---- scrambler -----------------------------------------------------------------------------

TEST_F(SettingsTest, ScramblerRoundTripsEveryCharacterOfItsRange)
{
    // The scrambler maps the characters 32 to 127 onto the same range, so its output never
    // contains a line break that would split the setting in the file. Runs of one character, the
    // full range in both directions, the empty text and the 80-character limit are all tried.
    std::string all;
    for (int c = 32; c <= 127; ++c)
        all += static_cast<char>(c);
    std::vector<std::string> texts = {all, std::string(all.rbegin(), all.rend()), "", "a", std::string(80, 'z')};
    for (int c = 32; c <= 127; ++c)
        texts.push_back(std::string(3, static_cast<char>(c)));
    for (const auto &t : texts) {
        std::string s = scrambleText(t);
        ASSERT_EQ(s.size(), t.size());
        for (char ch : s) {
            EXPECT_GE(static_cast<uint8_t>(ch), 32);
            EXPECT_LE(static_cast<uint8_t>(ch), 127);
        }
        EXPECT_EQ(unscrambleText(s), t);
    }
    EXPECT_NE(scrambleText("secret-password"), "secret-password");
    // Each string starts the generator afresh: the same text scrambles the same way.
    EXPECT_EQ(scrambleText("abc"), scrambleText("abc"));
    // Scrambling runs from left to right and a character does not depend on what follows it, so a
    // longer text begins like its own prefix.
    EXPECT_EQ(scrambleText("abcdef").substr(0, 3), scrambleText("abc"));
}

// These include quotes, blanks at either end and bytes outside the scrambler's range, so the file
// form has to encode such bytes as well. The 80-byte password is the tightest case: padded key,
// equals sign and quotes take 24 of the 255 characters a line may have, which leaves 231 for it.
TEST_F(SettingsTest, PasswordsSurviveTheFileInEveryForm)
{
    const std::string passwords[] = {"testpass", "with \"quotes\" ", " lead", "tail ", "caf\xc3\xa9",
                                     std::string("\x01\x7f\xff", 3), std::string(80, '\xe4'), ""};
    for (const auto &pw : passwords) {
        resetSettings();
        settings.popPassword = pw;
        settings.nntpPassword = pw;
        ASSERT_TRUE(saveSettingsFile(dir.file("NEWS.PRM")));
        std::string bytes = dir.read("NEWS.PRM");
        // Very short passwords are left out because they might turn up in the file by chance, and
        // an empty one is found in any text.
        if (pw.size() > 3) {
            EXPECT_EQ(bytes.find(pw), std::string::npos) << "password in the clear";
        }
        resetSettings();
        ASSERT_TRUE(loadSettingsFile(dir.file("NEWS.PRM"), false));
        EXPECT_EQ(settings.popPassword, pw);
        EXPECT_EQ(settings.nntpPassword, pw);
    }
}

// ---- the file ------------------------------------------------------------------------------

TEST_F(SettingsTest, LoadsAFileWithItsLineRules)
{
    // At 313 characters this line is over the limit of 255, and the rest must not disturb the site
    // line after it. What remains is then cut to the 80 characters of organization.
    std::string longLine = "organization=" + std::string(300, 'o');
    dir.write("NEWS.PRM", "nntp-host=first\r\n"
                          "; a comment\r\n"
                          "\r\n" +
                              longLine + "\r\nsite=unix.example\nnntp-host=second\r\nsigname=last line");
    EXPECT_TRUE(loadSettingsFile(dir.file("NEWS.PRM"), false));
    EXPECT_EQ(settings.nntpHost, "second");  // the later line wins
    EXPECT_EQ(settings.site, "unix.example");
    EXPECT_EQ(settings.signame, "lastline");  // a last line without line end counts
    EXPECT_EQ(settings.organization, std::string(80, 'o'));
    // The second argument false loads the file without locking the keys it names.
    EXPECT_TRUE(lockedKeys.empty());
}

TEST_F(SettingsTest, LongLinesAreCutNotSplit)
{
    // The part beyond 255 characters is dropped, not read as a line of its own.
    dir.write("NEWS.PRM", "domain=" + std::string(260, 'd') + "nntp-host=hidden\r\nsite=s\r\n");
    EXPECT_TRUE(loadSettingsFile(dir.file("NEWS.PRM"), false));
    // "domain=" takes 7 of the 255 characters, which leaves 248. The nntp-host text lies beyond
    // the cut and must not be applied.
    EXPECT_EQ(netSettings.domain, std::string(248, 'd'));
    EXPECT_EQ(settings.nntpHost, "");
    EXPECT_EQ(settings.site, "s");
}

// A load that fails returns false and leaves the defaults as they were, so the caller can go on
// without a settings file.
TEST_F(SettingsTest, MissingOrUnreadableFileKeepsTheDefaults)
{
    EXPECT_FALSE(loadSettingsFile(dir.file("NEWS.PRM"), false));
    EXPECT_EQ(netSettings.mtu, 1500);
    EXPECT_EQ(settings.insertPath, "*.txt");
    // A directory opens but every read fails.
    EXPECT_FALSE(loadSettingsFile(dir.path(), false));
    EXPECT_EQ(settings.timeZone, "LOCAL");
}

// After a whole file has been read, mss is brought down to mtu - 40 if it is larger. An explicit
// 500 under mtu 576 stays, as it is below 536. mss=1460 ahead of mtu=1000 still ends at 960, so
// the order within the file does not matter.
TEST_F(SettingsTest, MssIsLoweredAfterEachFileOnly)
{
    struct {
        const char *file;
        int mss;
    } cases[] = {
        {"mtu=576\r\n", 536},
        {"mtu=576\r\nmss=500\r\n", 500},
        {"mss=1460\r\nmtu=1000\r\n", 960},
        {"mtu=60\r\n", 20},
        {"mss=5\r\n", 20},
    };
    for (const auto &c : cases) {
        resetSettings();
        dir.write("NEWS.PRM", c.file);
        loadSettingsFile(dir.file("NEWS.PRM"), false);
        EXPECT_EQ(netSettings.mss, c.mss) << c.file;
    }
    // Lines from the environment or the command line are not followed by the lowering.
    resetSettings();
    applySettingLine("mtu=576");
    EXPECT_EQ(netSettings.mss, 1460);
}

// Lines that are already there keep their place and their bytes, and the missing keys are appended
// in writer order. mss comes out as 960 because the load lowered it for mtu=1000.
TEST_F(SettingsTest, WritesTheExactBytes)
{
    dir.write("NEWS.PRM", "; Norvane settings\r\n"
                          "NNTP-Host News\r\n"
                          "mtu=576\r\n"
                          "unknown=kept as it is  \r\n"
                          "mtu=1000\r\n");
    ASSERT_TRUE(loadSettingsFile(dir.file("NEWS.PRM"), false));
    applySettingLine("nntp-host=news.example");
    applySettingLine("user=tester");
    applySettingLine("pop-password=");
    // Word wrap is bit 2 of the options, which appears below as options = 4.
    settings.wordWrap = true;
    ASSERT_TRUE(saveSettingsFile(dir.file("NEWS.PRM")));
    const std::string expected = lines({
        "; Norvane settings",
        "NNTP-Host News",  // not the key nntp-host: it stays and a new line is appended
        "mtu=576",  // the first mtu line stays
        "unknown=kept as it is  ",
        "mtu                 = 1000",  // replaces the last one, which reading took
        "vector              = 00",
        "myip                = bootp",
        "netmask             = 0.0.0.0",
        "mygateway           = 0.0.0.0",
        "mss                 = 960",
        "rwin                = 4096",
        "user                = tester",
        "site                = ",
        "fullname            = ",
        "nntp-host           = news.example",
        "smtp-host           = ",
        "time-host           = 0.0.0.0",
        "dns-host            = 0.0.0.0",
        "domain              = ",
        "organization        = ",
        "signame             = ",
        "options             = 4",
        "title-format        = 4",
        "viewer-font         = system,-12,0,0,0,0,0,0,0,0,0,0,0,0",
        "viewer-colour       = 0",
        "win-posn            = 0 0 0 0 0 0 0 0 0 0",
        "pop-host            = ",
        "pop-username        = ",
        "pop-password        = \"\"",
        "pop-readonly        = 0",
        "nntp-username       = ",
        "nntp-password       = \"\"",
        "extract-dir         = ",
        "insert-path         = *.txt",
        "attach-path         = *.*",
        "save-filename       = ",
        "save-path           = *.*",
        "time-zone           = LOCAL",
        "last-forward        = ",
    });
    EXPECT_EQ(dir.read("NEWS.PRM"), expected);
    // The temporary file used during the save must be gone once it has succeeded.
    EXPECT_FALSE(dir.exists("NEWS.$$$"));
    // The file holds passwords, so only its owner may read it.
    EXPECT_EQ(dir.mode("NEWS.PRM"), 0600u);
}

TEST_F(SettingsTest, SavedFileReadsBackToTheSameRecord)
{
    // mss=1200 lies below 1400 - 40 = 1360, so the lowering after the load leaves it alone and the
    // two records can match.
    const char *input[] = {"vector=0x61", "myip=10.0.0.5", "netmask=255.255.0.0", "mygateway=10.0.0.1",
                           "mtu=1400", "mss=1200", "rwin=2048", "user=ann", "site=example.org",
                           "fullname=\"Ann Other\"", "nntp-host=news", "smtp-host=mail", "time-host=10.0.0.2",
                           "dns-host=10.0.0.3", "domain=example.org", "organization=Firm  ", "signame=sig.txt",
                           "options=5", "title-format=2", "viewer-font=Mono,-13,0,0,0,400,0,0,0,0,0,0,0,49",
                           "viewer-colour=255", "win-posn=0 1 -1 -1 -1 -1 1 2 3 4", "pop-host=pop",
                           "pop-username=ann", "pop-readonly=1",
                           "nntp-username=testuser", "nntp-password=testpass", "extract-dir=/x",
                           "insert-path=/i/*.txt", "attach-path=/a/*.*", "save-filename=f", "save-path=/s/*.*",
                           "time-zone=UTC", "last-forward=b@example.org"};
    for (const char *l : input)
        applySettingLine(l);
    settings.popPassword = "se\"cr et ";  // the file's form is scrambled; in memory it is clear
    std::vector<std::string> before;
    // Both lists are built in the order of savedSettingKeys, so equal vectors mean that each key
    // kept its value.
    for (const auto &k : savedSettingKeys())
        before.push_back(settingValueText(k));
    ASSERT_TRUE(saveSettingsFile(dir.file("NEWS.PRM")));
    resetSettings();
    ASSERT_TRUE(loadSettingsFile(dir.file("NEWS.PRM"), false));
    std::vector<std::string> after;
    for (const auto &k : savedSettingKeys())
        after.push_back(settingValueText(k));
    EXPECT_EQ(before, after);
    EXPECT_EQ(settings.popPassword, "se\"cr et ");
    EXPECT_EQ(settingValueText("vector"), "61");
}

// A value gets quotes when it starts with a blank or is already enclosed in quotes, since the
// reader would strip either. A single quote or an unclosed one reads back as it stands and is
// written bare. A line break becomes a blank, because it would otherwise start a new line in the
// file.
TEST_F(SettingsTest, TextsThatTheReaderWouldChangeAreQuoted)
{
    struct {
        const char *held;
        const char *written;
    } cases[] = {
        {"plain", "plain"},
        {"  leading", "\"  leading\""},
        {"\tx", "\"\tx\""},
        {"\"both\"", "\"\"both\"\""},
        {"\"", "\""},
        {"\"open", "\"open"},
        {"two\nlines", "two lines"},
        {"", ""},
    };
    for (const auto &c : cases) {
        resetSettings();
        settings.organization = c.held;
        EXPECT_EQ(settingValueText("organization"), c.written) << c.held;
        ASSERT_TRUE(saveSettingsFile(dir.file("NEWS.PRM")));
        resetSettings();
        ASSERT_TRUE(loadSettingsFile(dir.file("NEWS.PRM"), false));
        // The line break is the one thing that does not survive the trip, so the expected text has
        // a blank in its place.
        std::string expected = c.held;
        for (char &ch : expected)
            if (ch == '\n')
                ch = ' ';
        EXPECT_EQ(settings.organization, expected) << c.held;
    }
}

// The saved file gets mode 0600 whatever the old file had, and a stale temporary file's 0666 must
// not carry over either.
TEST_F(SettingsTest, RewriteKeepsTheFilePrivate)
{
    dir.write("NEWS.PRM", "site=x\r\n");
    ::chmod(dir.file("NEWS.PRM").c_str(), 0644);
    settings.nntpPassword = "testpass";
    ASSERT_TRUE(saveSettingsFile(dir.file("NEWS.PRM")));
    EXPECT_EQ(dir.mode("NEWS.PRM"), 0600u);
    // A temporary file left over from an interrupted save is replaced.
    dir.write("NEWS.$$$", "stale");
    ::chmod(dir.file("NEWS.$$$").c_str(), 0666);
    ASSERT_TRUE(saveSettingsFile(dir.file("NEWS.PRM")));
    EXPECT_EQ(dir.mode("NEWS.PRM"), 0600u);
    EXPECT_FALSE(dir.exists("NEWS.$$$"));
}

// "odd.$$$" already has the temporary extension. Merely swapping extensions would make the
// temporary file and the target one and the same, and the old lines would be lost.
TEST_F(SettingsTest, TemporaryFileSitsBesideTheFile)
{
    settings.site = "s";
    // Names without an extension, or with the temporary one, still get a file of their own.
    for (const char *name : {"settings", "odd.$$$", "two.dots.prm"}) {
        dir.write(name, "keep=me\r\n");
        ASSERT_TRUE(saveSettingsFile(dir.file(name))) << name;
        EXPECT_EQ(dir.read(name).find("keep=me\r\n"), 0u) << name;
    }
    // Covers both ways of forming the name, with the extension replaced and with it appended;
    // neither file may stay behind.
    EXPECT_FALSE(dir.exists("settings.$$$"));
    EXPECT_FALSE(dir.exists("odd.$$$.$$$"));
    EXPECT_FALSE(dir.exists("two.dots.$$$"));
}

// Every obstacle must make the save return false and leave the old contents untouched. That works
// because the new file is first put together under the temporary name.
TEST_F(SettingsTest, FailedSaveLeavesTheOldFile)
{
    const std::string old = "site=old\r\nnntp-host=old\r\n";
    settings.site = "new";

    // The directory does not exist.
    EXPECT_FALSE(saveSettingsFile(dir.file("missing/NEWS.PRM")));
    // The directory is a file.
    dir.write("plain", "x");
    EXPECT_FALSE(saveSettingsFile(dir.file("plain/NEWS.PRM")));
    EXPECT_EQ(dir.read("plain"), "x");

    // The temporary file cannot be made (a directory holds its name).
    dir.write("NEWS.PRM", old);
    std::filesystem::create_directory(dir.file("NEWS.$$$"));
    EXPECT_FALSE(saveSettingsFile(dir.file("NEWS.PRM")));
    EXPECT_EQ(dir.read("NEWS.PRM"), old);
    std::filesystem::remove(dir.file("NEWS.$$$"));

    // The old file cannot be read: it is not replaced by a file without its lines.
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_directory(dir.file("sub/NEWS.PRM"));
    EXPECT_FALSE(saveSettingsFile(dir.file("sub/NEWS.PRM")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("sub/NEWS.PRM")));
    EXPECT_FALSE(dir.exists("sub/NEWS.$$$"));
}

// ---- locked keys ---------------------------------------------------------------------------

TEST_F(SettingsTest, SetSettingLineReplacesTheLastAndPads)
{
    // The key is compared as the splitter gives it, so "Title-Format = 2" counts as title-format.
    // The last match is replaced because reading lets the last line win; changing the first would
    // have no effect.
    std::vector<std::string> ls = {"# x", "title-format=1", "Title-Format = 2", "other"};
    setSettingLine(ls, "title-format", "4");
    EXPECT_EQ(ls, (std::vector<std::string>{"# x", "title-format=1", "title-format        = 4", "other"}));
    setSettingLine(ls, "a-very-long-key-name-here", "v");
    // Keys are padded to 20 columns. This one has 25 characters, so the equals sign follows
    // directly.
    EXPECT_EQ(ls.back(), "a-very-long-key-name-here= v");
    setSettingLine(ls, "site", "");
    EXPECT_EQ(ls.back(), "site                = ");
}

TEST_F(SettingsTest, LockedKeysAreNeitherChangedNorWritten)
{
    dir.write("SYS.PRM", "nntp-host=sys.example\r\n; note\r\nmtu=1000\r\n");
    // Loading with true locks every key the file sets, as start-up does for the system-wide file.
    ASSERT_TRUE(loadSettingsFile(dir.file("SYS.PRM"), true));
    EXPECT_TRUE(isKeyLocked("nntp-host"));
    EXPECT_TRUE(isKeyLocked("mtu"));
    EXPECT_FALSE(isKeyLocked("site"));
    EXPECT_FALSE(isKeyLocked("NNTP-HOST"));  // case-sensitive
    EXPECT_EQ(netSettings.mss, 960);

    std::vector<std::string> ls = {"nntp-host=user.example"};
    // For a locked key the call does nothing: it neither changes the existing line nor appends
    // one.
    setSettingLine(ls, "nntp-host", "other");
    EXPECT_EQ(ls, std::vector<std::string>{"nntp-host=user.example"});

    dir.write("NEWS.PRM", "nntp-host=user.example\r\n");
    settings.site = "mine";
    ASSERT_TRUE(saveSettingsFile(dir.file("NEWS.PRM")));
    std::string bytes = dir.read("NEWS.PRM");
    // The user's own nntp-host line outlasts the save although sys.example is in force, so it
    // takes effect again once the lock is gone.
    EXPECT_EQ(bytes.find("nntp-host=user.example\r\n"), 0u);
    EXPECT_EQ(bytes.find("sys.example"), std::string::npos);
    EXPECT_EQ(bytes.find("mtu "), std::string::npos);
    EXPECT_NE(bytes.find("site                = mine\r\n"), std::string::npos);
}

// As long as perUserKeys has entries it decides alone: its keys are free, even one in lockedKeys,
// and all others are locked. When it is empty, lockedKeys decides again.
TEST_F(SettingsTest, PerUserKeysTurnTheLockAround)
{
    lockedKeys = {"options"};
    perUserKeys = {"options", "win-posn"};
    EXPECT_FALSE(isKeyLocked("options"));
    EXPECT_FALSE(isKeyLocked("win-posn"));
    EXPECT_TRUE(isKeyLocked("site"));
    perUserKeys.clear();
    EXPECT_TRUE(isKeyLocked("options"));
    EXPECT_FALSE(isKeyLocked("site"));
}

TEST_F(SettingsTest, NetWareSaveWritesOnlyThePerUserKeys)
{
    netWareMode = true;
    settingsPath = dir.file("NEWS.PRM");
    dir.write("NEWS.PRM", "site=kept\r\n");
    settings.site = "changed";
    ASSERT_TRUE(saveUserSettings());
    // The per-user list applies only during the save. Left filled, it would keep every other key
    // locked afterwards.
    EXPECT_TRUE(perUserKeys.empty());
    std::vector<std::string> keys;
    std::string bytes = dir.read("NEWS.PRM");
    // Walks the file line by line. The step past the line end relies on CR LF after every line,
    // the last included, which is what the writer produces.
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\r\n", at);
        std::string k, v;
        splitSettingLine(bytes.substr(at, end - at), k, v);
        keys.push_back(k);
        at = end + 2;
    }
    // site is the line that was already there; the per-user keys follow in writer order. Shared
    // keys such as pop-host and time-zone are absent.
    EXPECT_EQ(keys, (std::vector<std::string>{"site", "options", "title-format", "viewer-font", "viewer-colour",
                                              "win-posn", "pop-username", "pop-password", "pop-readonly",
                                              "nntp-username", "nntp-password", "extract-dir", "insert-path",
                                              "attach-path", "save-filename", "save-path"}));
    EXPECT_EQ(bytes.find("site=kept\r\n"), 0u);
}

// This order decides where keys missing from a file are appended. The TLS and SMTP login keys are
// kept in a separate list, sparseSettingKeys.
TEST_F(SettingsTest, SavedKeysInWriterOrder)
{
    const std::vector<std::string> expected = {
        "vector",        "myip",          "netmask",      "mygateway",    "mtu",          "mss",
        "rwin",          "user",          "site",         "fullname",     "nntp-host",    "smtp-host",
        "time-host",     "dns-host",      "domain",       "organization", "signame",      "options",
        "title-format",  "viewer-font",   "viewer-colour", "win-posn",    "pop-host",     "pop-username",
        "pop-password",  "pop-readonly",  "nntp-username", "nntp-password", "extract-dir", "insert-path",
        "attach-path",   "save-filename", "save-path",    "time-zone",    "last-forward"};
    EXPECT_EQ(savedSettingKeys(), expected);
}

// ---- TLS and SMTP login keys ---------------------------------------------------------------

TEST_F(SettingsTest, TlsModesReadInAnyCaseAndAMisspeltOneIsKeptWithANote)
{
    struct {
        const char *line;
        TlsMode nntp;
        bool noted;
    } cases[] = {
        {"nntp-tls = StartTLS ", TlsMode::starttls, false},
        {"nntp-tls=PLAIN", TlsMode::plain, false},
        {"nntp-tls=ssl", TlsMode::tls, true},  // each case starts from tls, which stays
        {"nntp-tls=", TlsMode::tls, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        applySettingLine("nntp-tls=tls");
        // Empties the list of notes, so that the next call returns only what this row's line
        // caused.
        takeSettingNotes();
        applySettingLine(c.line);
        EXPECT_EQ(settings.nntpTls, c.nntp);
        std::vector<std::string> notes = takeSettingNotes();
        ASSERT_EQ(notes.size(), c.noted ? 1u : 0u);
        if (c.noted) {
            // The note names the mode that stays in force, not just the text that was not
            // understood.
            EXPECT_NE(notes[0].find("kept tls"), std::string::npos) << notes[0];
        }
    }
    applySettingLine("smtp-tls=starttls");
    applySettingLine("pop-tls=tls");
    EXPECT_EQ(settings.smtpTls, TlsMode::starttls);
    EXPECT_EQ(settings.popTls, TlsMode::tls);
}

// A key of this group that is at its default and absent from the file is left out, so older files
// gain no new lines from a save.
TEST_F(SettingsTest, TlsKeysAreWrittenOnlyOnceSetAndReadBack)
{
    // A file without the keys reads as plain and is saved without them.
    dir.write("NEWS.PRM", "nntp-host=news\r\n");
    ASSERT_TRUE(loadSettingsFile(dir.file("NEWS.PRM"), false));
    EXPECT_EQ(settings.nntpTls, TlsMode::plain);
    EXPECT_EQ(settings.tlsCaFile, "");
    ASSERT_TRUE(saveSettingsFile(dir.file("NEWS.PRM")));
    std::string plainFile = dir.read("NEWS.PRM");
    for (const std::string &key : sparseSettingKeys())
        EXPECT_EQ(plainFile.find(key), std::string::npos) << key;

    applySettingLine("nntp-tls=starttls");
    applySettingLine("pop-tls=tls");
    applySettingLine("tls-ca-file=/etc/lab ca.pem");
    applySettingLine("smtp-username=testuser");
    settings.smtpPassword = "se\"cr et ";
    ASSERT_TRUE(saveSettingsFile(dir.file("NEWS.PRM")));
    std::string written = dir.read("NEWS.PRM");
    EXPECT_NE(written.find("nntp-tls            = starttls\r\n"), std::string::npos);
    EXPECT_NE(written.find("pop-tls             = tls\r\n"), std::string::npos);
    EXPECT_EQ(written.find("smtp-tls"), std::string::npos) << "still at its default";
    // The expected text goes through passwordFileText, which ties the line to the same file form
    // the other passwords use.
    EXPECT_NE(written.find("smtp-password       = \"" + passwordFileText("se\"cr et ") + "\"\r\n"), std::string::npos);
    EXPECT_EQ(written.find("cr et"), std::string::npos) << "the password is never in the clear";

    // The reset makes sure that the values checked next come from the file.
    resetSettings();
    ASSERT_TRUE(loadSettingsFile(dir.file("NEWS.PRM"), false));
    EXPECT_EQ(settings.nntpTls, TlsMode::starttls);
    EXPECT_EQ(settings.popTls, TlsMode::tls);
    EXPECT_EQ(settings.smtpTls, TlsMode::plain);
    EXPECT_EQ(settings.tlsCaFile, "/etc/lab ca.pem");
    EXPECT_EQ(settings.smtpUsername, "testuser");
    EXPECT_EQ(settings.smtpPassword, "se\"cr et ");

    // Back at the default, a key the file names is rewritten rather than left to say otherwise.
    settings.nntpTls = TlsMode::plain;
    settings.smtpPassword.clear();
    // If keys at their default were simply skipped here, the old starttls line would remain and
    // the next load would bring that mode back.
    ASSERT_TRUE(saveSettingsFile(dir.file("NEWS.PRM")));
    written = dir.read("NEWS.PRM");
    EXPECT_NE(written.find("nntp-tls            = plain\r\n"), std::string::npos);
    EXPECT_NE(written.find("smtp-password       = \"\"\r\n"), std::string::npos);
}

} // namespace
