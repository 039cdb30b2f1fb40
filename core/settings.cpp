/*
 * Turns the text lines of the settings files into the globals settings and netSettings and back
 * again, driven by one table of keys. Loading passes each line through applySettingLine, which
 * splits it and runs the reader of the key's row. Saving reads the existing file again, puts the
 * current values into its lines with setSettingLine and writes the result through ReplacedFile, so
 * lines with unknown keys survive. lockedKeys, filled while loading, and perUserKeys, set for the
 * length of a netWareMode save, decide which keys a save may touch.
 */
#include "core/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/line_reader.h"
#include "core/password_scrambler.h"
#include "core/replaced_file.h"
#include "platform/win/base/mul_div.h"

Settings settings;

std::string programDirectory;
bool netWareMode = false;
std::string loginName;
std::string binderyFullName;
std::string settingsPath;
std::string groupFilePath;
std::string groupSavePath;
std::string productVersion;

std::set<std::string> lockedKeys;
std::set<std::string> perUserKeys;

NetworkSettings netSettings;

// The whole text as an optionally signed decimal number in min..max; anything else gives 0 and,
// when asked, clears `isNumber`. Trailing blanks do not count: an invisible blank after
// "timeout = 30" must not turn every read into an immediate time-out.
long long wholeInteger(const std::string &whole, long long min, long long max, bool *isNumber)
{
    if (isNumber)
        *isNumber = false;
    const std::string text = trimRight(whole);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return 0;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        v = v * 10 + (text[i] - '0');
        // Checked after every digit: v never gets past about ten times 2^40, far inside long long,
        // while the bound stays above the largest max asked for here, 4294967295.
        if (v > (1LL << 40))
            return 0;
    }
    if (negative)
        v = -v;
    // Out of range gives 0 rather than the nearest bound: with a max of 65535, "70000" becomes 0.
    // clampedInteger is the one that clamps.
    if (v < min || v > max)
        return 0;
    if (isNumber)
        *isNumber = true;
    return v;
}

// Gives 0 or a value from 0x60 to 0x7F. Characters that are no hex digits are passed over, so
// "0x65" and "65" both give 0x65; "5" is raised to 0x60 and "99" lowered to 0x7F, while a text
// without digits stays 0.
uint8_t vectorFromHex(const std::string &text)
{
    unsigned v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            continue;
        v = v * 16 + unsigned(d);
        if (v > 0xFFFF)
            v = 0xFFFF;
    }
    if (v == 0)
        return 0;
    return static_cast<uint8_t>(v < 0x60 ? 0x60 : v > 0x7F ? 0x7F : v);
}

namespace {

constexpr size_t settingLineMax = 255;

int screenDpi = 96;
uint32_t defaultColour = 0;

std::vector<std::string> settingNotes;

// A read time-out of 0 fails every read at once, so a value that is no number keeps the one
// there is; an explicit 0 is taken as written.
void applyTimeout(const std::string &value)
{
    bool isNumber = false;
    long long v = wholeInteger(value, -32768, 65535, &isNumber);
    if (isNumber) {
        settings.readTimeout = static_cast<uint16_t>(v);
        return;
    }
    settingNotes.push_back("Setting timeout: \"" + value + "\" is not a number, kept " +
                           decimalText(settings.readTimeout) + " seconds");
}

// Leading integer clamped into lo..hi.
uint16_t clampedInteger(std::string text, long lo, long hi)
{
    // takeInteger eats the number from the string it is given, hence the parameter by value. For
    // mtu, 60 to 1500, "9000" gives 1500 and "10" gives 60.
    long v = takeInteger(text);
    return static_cast<uint16_t>(v < lo ? lo : v > hi ? hi : v);
}

// First word read as hexadecimal; characters that are not hex digits are skipped.
uint8_t vectorValue(const std::string &text) { return vectorFromHex(firstWord(text)); }

// Each known letter sets one bit, in either case and any order; others are ignored. "Ear" gives 1
// | 2 | 4 = 7, and "tu" gives 32 | 128 = 160.
uint16_t debugLetters(const std::string &value)
{
    uint16_t flags = 0;
    for (char c : lowerCase(value)) {
        switch (c) {
        case 'e': flags |= 1; break;
        case 'a': flags |= 2; break;
        case 'r': flags |= 4; break;
        case 'i': flags |= 8; break;
        case 't': flags |= 32; break;
        case 'u': flags |= 128; break;
        default: break;
        }
    }
    return flags;
}

// Reads a file line by line. Lines end at LF, a CR before it is dropped, each line is cut to
// `maxLine` bytes (the rest of a longer line is skipped). A read error stops reading; the line it
// interrupted is still handed over. `opened` tells whether the file could be opened at all.
bool readFileLines(const std::string &path, size_t maxLine, const std::function<void(const std::string &)> &each,
                   int *openError = nullptr)
{
    LineReader in(LineEnds::lf);
    bool opened = in.open(path);
    if (openError)
        *openError = in.openError();
    if (!opened)
        return false;
    while (!in.atEnd())
        each(in.readLine(maxLine));
    return !in.readError();
}

// One row of keyTable: how a key's value is read and how it is written. savedSettingKeys and
// sparseSettingKeys are worked out from which of the functions are set, so a new row needs no
// entry in a list of its own.
struct KeyReading {
    const char *key;
    std::function<void(const std::string &)> apply;
    std::function<std::string()> text;  // empty for keys that are never written
    std::function<bool()> atDefault = {};  // set for the keys written only once they leave it
};

// A mode that is none of the three keeps the one there is, with a note: a misspelt "tls" must not
// quietly turn into something else.
std::function<void(const std::string &)> tlsModeReader(const char *key, TlsMode &mode)
{
    // The reader keeps the key pointer and a reference to the mode for the life of the table, so
    // both must live as long: here they are string literals and members of the global settings,
    // which resetSettings assigns to but does not replace.
    return [key, &mode](const std::string &v) {
        if (!tlsModeFromText(v, mode))
            settingNotes.push_back(std::string("Setting ") + key + ": \"" + v +
                                   "\" is not plain, tls or starttls, kept " + tlsModeText(mode));
    };
}

// The keys whose text function already adds the outer quotes; settingValueText hands their text on
// unchanged. A new password row has to be named here too, or its value would be quoted twice.
bool isPasswordKey(const std::string &key)
{
    return key == "pop-password" || key == "nntp-password" || key == "smtp-password";
}

std::string decimal(long v) { return decimalText(v); }

uint16_t optionsWithFlags()
{
    uint16_t o = settings.options;
    // Once read, bits 1 and 4 live on as fullHeaders and wordWrap, so they are cleared and set
    // from those while the other bits are kept: options 7 with fullHeaders off and wordWrap on
    // gives (7 & ~5) | 4 = 6.
    o = static_cast<uint16_t>((o & ~5u) | (settings.fullHeaders ? 1u : 0u) | (settings.wordWrap ? 4u : 0u));
    return o;
}

const std::vector<KeyReading> &keyTable()
{
    // Row order is the order in which a save appends keys the file lacks, first the rows without
    // atDefault, then those with it. Keys are spelled in lower case here because splitSettingLine
    // lower-cases what stands before '='.
    static const std::vector<KeyReading> table = {
        {"vector", [](const std::string &v) { netSettings.vector = vectorValue(v); },
         [] { return hexByte(netSettings.vector); }},
        {"myip", [](const std::string &v) { netSettings.myip = cutText(lowerCase(v), 40); },
         [] { return netSettings.myip; }},
        {"netmask", [](const std::string &v) { netSettings.netmask = parseDotted(v); },
         [] { return dottedText(netSettings.netmask); }},
        {"mygateway", [](const std::string &v) { netSettings.gateway = parseDotted(v); },
         [] { return dottedText(netSettings.gateway); }},
        {"mtu", [](const std::string &v) { netSettings.mtu = clampedInteger(v, 60, 1500); },
         [] { return decimal(netSettings.mtu); }},
        {"mss", [](const std::string &v) { netSettings.mss = clampedInteger(v, 20, 1460); },
         [] { return decimal(netSettings.mss); }},
        {"rwin", [](const std::string &v) { netSettings.rwin = clampedInteger(v, 20, 4096); },
         [] { return decimal(netSettings.rwin); }},
        {"user",
         [](const std::string &v) { settings.user = cutText(v == "*" ? loginName : removeBlanks(v), 80); },
         [] { return settings.user; }},
        {"site", [](const std::string &v) { settings.site = cutText(v, 80); }, [] { return settings.site; }},
        {"fullname", [](const std::string &v) { settings.fullname = cutText(v == "*" ? binderyFullName : v, 80); },
         [] { return settings.fullname; }},
        {"nntp-host", [](const std::string &v) { settings.nntpHost = cutText(lowerCase(removeBlanks(v)), 79); },
         [] { return settings.nntpHost; }},
        {"smtp-host", [](const std::string &v) { settings.smtpHost = cutText(lowerCase(removeBlanks(v)), 79); },
         [] { return settings.smtpHost; }},
        {"time-host", [](const std::string &v) { netSettings.timeServer = parseDotted(v); },
         [] { return dottedText(netSettings.timeServer); }},
        {"dns-host", [](const std::string &v) { netSettings.nameServer = parseDotted(v); },
         [] { return dottedText(netSettings.nameServer); }},
        {"domain", [](const std::string &v) { netSettings.domain = cutText(v, 255); },
         [] { return netSettings.domain; }},
        {"organization", [](const std::string &v) { settings.organization = cutText(v, 80); },
         [] { return settings.organization; }},
        {"signame", [](const std::string &v) { settings.signame = cutText(removeBlanks(v), 80); },
         [] { return settings.signame; }},
        {"options",
         [](const std::string &v) {
             // The bounds take a 16-bit number written signed or unsigned, so -1 and 65535 both
             // end as 65535. A text that is no number gives 0 and so clears all the options.
             settings.options = static_cast<uint16_t>(wholeInteger(v, -32768, 65535));
             settings.fullHeaders = settings.options & 1;
             settings.wordWrap = settings.options & 4;
         },
         [] { return decimal(optionsWithFlags()); }},
        {"title-format",
         [](const std::string &v) { settings.titleFormat = static_cast<uint16_t>(wholeInteger(v, -32768, 65535)); },
         [] { return decimal(settings.titleFormat); }},
        {"viewer-font", [](const std::string &v) { settings.viewerFont = parseFontText(v); },
         [] { return fontText(settings.viewerFont); }},
        {"viewer-colour",
         [](const std::string &v) {
             settings.viewerColour = static_cast<uint32_t>(wholeInteger(v, -2147483648LL, 4294967295LL));
         },
         [] { return decimal(static_cast<long>(settings.viewerColour)); }},
        {"win-posn",
         [](const std::string &v) {
             std::string rest = v;
             for (auto &n : settings.windowPlacement)
                 n = static_cast<int16_t>(takeInteger(rest));
             settings.windowPlacementGiven = true;
         },
         [] {
             const int16_t *w = settings.windowPlacement;
             // Ten 16-bit numbers need at most 6 characters each, 9 blanks and the final zero: 70
             // bytes, so nothing is cut off.
             char buf[128];
             std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d %d", w[0], w[1], w[2], w[3], w[4], w[5],
                           w[6], w[7], w[8], w[9]);
             return std::string(buf);
         }},
        {"pop-host", [](const std::string &v) { settings.popHost = cutText(v, 79); }, [] { return settings.popHost; }},
        {"pop-username", [](const std::string &v) { settings.popUsername = cutText(v, 80); },
         [] { return settings.popUsername; }},
        {"pop-password", [](const std::string &v) { settings.popPassword = cutText(passwordFromFileText(v), 80); },
         [] { return "\"" + passwordFileText(settings.popPassword) + "\""; }},
        {"pop-readonly",
         [](const std::string &v) {
             std::string rest = v;
             settings.popReadonly = takeInteger(rest) != 0 ? 1 : 0;
         },
         [] { return decimal(settings.popReadonly); }},
        {"nntp-username", [](const std::string &v) { settings.nntpUsername = cutText(v, 80); },
         [] { return settings.nntpUsername; }},
        {"nntp-password", [](const std::string &v) { settings.nntpPassword = cutText(passwordFromFileText(v), 80); },
         [] { return "\"" + passwordFileText(settings.nntpPassword) + "\""; }},
        {"extract-dir", [](const std::string &v) { settings.extractDir = cutText(v, 255); },
         [] { return settings.extractDir; }},
        {"insert-path", [](const std::string &v) { settings.insertPath = cutText(v, 255); },
         [] { return settings.insertPath; }},
        {"attach-path", [](const std::string &v) { settings.attachPath = cutText(v, 255); },
         [] { return settings.attachPath; }},
        {"save-filename", [](const std::string &v) { settings.saveFilename = cutText(v, 255); },
         [] { return settings.saveFilename; }},
        {"save-path", [](const std::string &v) { settings.savePath = cutText(v, 255); },
         [] { return settings.savePath; }},
        {"time-zone", [](const std::string &v) { settings.timeZone = cutText(v, 80); },
         [] { return settings.timeZone; }},
        {"last-forward", [](const std::string &v) { settings.lastForward = cutText(v, 255); },
         [] { return settings.lastForward; }},
        {"nntp-tls", tlsModeReader("nntp-tls", settings.nntpTls), [] { return tlsModeText(settings.nntpTls); },
         [] { return settings.nntpTls == TlsMode::plain; }},
        {"smtp-tls", tlsModeReader("smtp-tls", settings.smtpTls), [] { return tlsModeText(settings.smtpTls); },
         [] { return settings.smtpTls == TlsMode::plain; }},
        {"pop-tls", tlsModeReader("pop-tls", settings.popTls), [] { return tlsModeText(settings.popTls); },
         [] { return settings.popTls == TlsMode::plain; }},
        {"tls-ca-file", [](const std::string &v) { settings.tlsCaFile = cutText(v, 255); },
         [] { return settings.tlsCaFile; }, [] { return settings.tlsCaFile.empty(); }},
        {"smtp-username", [](const std::string &v) { settings.smtpUsername = cutText(v, 80); },
         [] { return settings.smtpUsername; }, [] { return settings.smtpUsername.empty(); }},
        {"smtp-password", [](const std::string &v) { settings.smtpPassword = cutText(passwordFromFileText(v), 80); },
         [] { return "\"" + passwordFileText(settings.smtpPassword) + "\""; },
         [] { return settings.smtpPassword.empty(); }},

        // Read, never written.
        {"protect", [](const std::string &) { settings.protectMode = true; }, nullptr},
        {"timeout", applyTimeout, nullptr},
        {"maildir", [](const std::string &v) { settings.mailDirectory = mailDirectoryText(v); }, nullptr},
        {"nobatch", [](const std::string &) { settings.batchMode = false; }, nullptr},
        {"debug",
         [](const std::string &v) {
             // The key alone turns the log on, with or without letters. The flags are added with
             // |=, so several debug lines add up and none takes a flag away.
             settings.protocolLogOn = true;
             uint16_t f = debugLetters(v);
             settings.debugFlags |= f;
             netSettings.traceFlags |= f;
         },
         nullptr},
        // Kept in its case: on this file system the case of a path names a different file.
        {"dbfile",
         [](const std::string &v) {
             settings.dbfile = cutText(removeBlanks(v), 255);
             settings.protocolLogOn = true;
         },
         nullptr},
    };
    return table;
}

const KeyReading *findKey(const std::string &key)
{
    for (const auto &k : keyTable())
        if (key == k.key)
            return &k;
    return nullptr;
}

} // namespace

std::string mailDirectoryText(const std::string &value)
{
    std::string dir = cutText(removeBlanks(value), 79);
    if (dir.empty())
        return "./";  // the current directory, never the root
    if (dir.back() != '/') {
        // Makes room for the slash: a 79-character name loses its last character, 78 + 1 = 79.
        if (dir.size() >= 79)
            dir.resize(78);
        dir += '/';
    }
    return dir;
}

// Takes lines with and without '='. The line user = "joe" gives user and joe, debug ear gives
// debug and ear, and a bare protect gives protect and an empty value. The first '=' splits, so a
// value may hold more of them. A blank line gives an empty key, which matches no row.
void splitSettingLine(const std::string &line, std::string &key, std::string &value)
{
    size_t eq = line.find('=');
    if (eq != std::string::npos) {
        key = lowerCase(removeBlanks(line.substr(0, eq)));
        value = line.substr(eq + 1);
    } else {
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) {
            key.clear();
            value.clear();
        } else {
            size_t end = line.find(' ', start);
            if (end == std::string::npos) {
                key = line.substr(start);
                value.clear();
            } else {
                key = line.substr(start, end - start);
                size_t v = line.find_first_not_of(' ', end);
                value = v == std::string::npos ? std::string() : line.substr(v);
            }
        }
    }
    value = trimLeft(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
}

// The key is given back even when no row knows it, so loadSettingsFile can lock it too.
std::string applySettingLine(const std::string &line)
{
    std::string key, value;
    splitSettingLine(cutText(line, settingLineMax), key, value);
    if (const KeyReading *k = findKey(key))
        k->apply(value);
    return key;
}

// Values are applied on top of what is there, so a later line or a later file wins. The lock
// matters only to saving: it keeps setSettingLine from touching the keys this file named.
bool loadSettingsFile(const std::string &path, bool lock)
{
    int openError = 0;
    bool ok = readFileLines(
        path, settingLineMax,
        [lock](const std::string &line) {
            std::string key = applySettingLine(line);
            if (lock)
                lockedKeys.insert(key);
        },
        &openError);
    // Done after the whole file because mtu and mss may come in either order. An mtu of 576 limits
    // mss to 536; the smallest mtu read, 60, still leaves the smallest mss, 20.
    if (openError == 0 && netSettings.mss > netSettings.mtu - 40)
        netSettings.mss = static_cast<uint16_t>(netSettings.mtu - 40);
    return ok;
}

// While perUserKeys has entries it alone decides: a key is open only if listed there. Otherwise
// the keys in lockedKeys are the closed ones.
bool isKeyLocked(const std::string &key)
{
    if (perUserKeys.empty())
        return lockedKeys.count(key) != 0;
    return perUserKeys.count(key) == 0;
}

void setSettingLine(std::vector<std::string> &lines, const std::string &key, const std::string &value)
{
    // The line of a locked key stays as the file has it, and none is added.
    if (isKeyLocked(key))
        return;
    std::string line = key;
    // Lines up the equal signs: user gets 16 blanks to fill 20 columns. The reader removes them
    // again; a longer key just gets no padding.
    if (line.size() < 20)
        line.append(20 - line.size(), ' ');
    line += "= " + value;
    // Reading lets the last line of a key win, so that is the line to rewrite; earlier ones stay
    // as they are.
    for (size_t i = lines.size(); i-- > 0;) {
        std::string k, v;
        splitSettingLine(cutText(lines[i], settingLineMax), k, v);
        if (k == key) {
            lines[i] = line;
            return;
        }
    }
    lines.push_back(line);
}

bool saveSettingsFile(const std::string &path)
{
    // Lines are carried over whole, so that nothing of a line we do not own is lost. A file that
    // exists but cannot be read to its end is not replaced: its unread part would be lost.
    std::vector<std::string> lines;
    int openError = 0;
    bool read = readFileLines(
        path, std::string::npos - 1, [&lines](const std::string &line) { lines.push_back(line); }, &openError);
    // ENOENT is let through: no file yet means a first save, starting from no lines at all.
    if (!read && openError != ENOENT)
        return false;

    for (const auto &key : savedSettingKeys())
        setSettingLine(lines, key, settingValueText(key));
    for (const auto &key : sparseSettingKeys()) {
        // A sparse key already in the file is rewritten even at its default: with nntp-tls = tls
        // in the file and the mode set back to plain, leaving the line alone would bring tls back
        // at the next load.
        bool named = std::any_of(lines.begin(), lines.end(), [&key](const std::string &line) {
            std::string k, v;
            splitSettingLine(cutText(line, settingLineMax), k, v);
            return k == key;
        });
        if (named || !findKey(key)->atDefault())
            setSettingLine(lines, key, settingValueText(key));
    }

    std::string data;
    for (const auto &l : lines)
        data += l + "\r\n";

    ReplacedFile out;
    if (!out.create(path, true))
        return false;
    out.write(data);
    return out.commit();
}

bool saveUserSettings()
{
    // Limits this one save to the listed keys; the lines of the others stay as they are in the
    // file. The set is cleared afterwards whatever the outcome, because as long as it has entries
    // isKeyLocked goes by it and not by lockedKeys.
    if (netWareMode)
        perUserKeys = {"options",      "title-format",  "viewer-font",   "viewer-colour", "win-posn",
                       "pop-username", "pop-password",  "pop-readonly",  "nntp-username", "nntp-password",
                       "smtp-username", "smtp-password",
                       "extract-dir",  "insert-path",   "attach-path",   "save-filename", "save-path"};
    bool ok = saveSettingsFile(settingsPath);
    if (netWareMode)
        perUserKeys.clear();
    return ok;
}

const std::vector<std::string> &savedSettingKeys()
{
    // Worked out from the table once, at the first call, and kept in its order. Rows with
    // atDefault are left to sparseSettingKeys, so no key is in both lists.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto &r : keyTable())
            if (r.text && !r.atDefault)
                k.emplace_back(r.key);
        return k;
    }();
    return keys;
}

const std::vector<std::string> &sparseSettingKeys()
{
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto &r : keyTable())
            if (r.atDefault)
                k.emplace_back(r.key);
        return k;
    }();
    return keys;
}

const char *tlsModeText(TlsMode mode)
{
    switch (mode) {
    case TlsMode::tls:
        return "tls";
    case TlsMode::starttls:
        return "starttls";
    case TlsMode::plain:
        break;
    }
    return "plain";
}

bool tlsModeFromText(const std::string &text, TlsMode &mode)
{
    std::string word = lowerCase(removeBlanks(text));
    // Compares with the words tlsModeText gives, so what is written can be read back; a new mode
    // must be added to this list. Case and blanks do not count: " TLS" gives tls. Without a match
    // mode is left alone, which tlsModeReader relies on.
    for (TlsMode m : {TlsMode::plain, TlsMode::tls, TlsMode::starttls}) {
        if (word == tlsModeText(m)) {
            mode = m;
            return true;
        }
    }
    return false;
}

std::string settingValueText(const std::string &key)
{
    const KeyReading *k = findKey(key);
    if (!k || !k->text)
        return {};
    std::string text = k->text();
    if (isPasswordKey(key))
        return text;
    // One line per setting: a line break inside a value would start a line of its own.
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    // The reader drops leading blanks and an outer pair of quotes; a value that has either is
    // written inside quotes so that it reads back as it is.
    bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    // A value "Bob" that includes its quotes is written as ""Bob""; the reader takes off one pair
    // and gives back "Bob". A lone quote needs nothing, since the reader strips only pairs.
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t' || quoted))
        text = "\"" + text + "\"";
    return text;
}

LogFont defaultViewerFont()
{
    LogFont f;
    f.faceName = "system";
    // 9 points at 72 to the inch: 9 * 96 / 72 = 12 pixels at 96 dpi, 15 at 120. As in a Windows
    // LOGFONT, a negative height asks for the character height rather than the cell height.
    f.height = static_cast<int16_t>(-mulDiv(9, screenDpi, 72));
    return f;
}

void setScreenDpi(int dpi)
{
    // A dpi of 0 or less falls back to 96. The font is replaced at once, so this has to run before
    // the settings are loaded, or it would undo their viewer-font.
    screenDpi = dpi > 0 ? dpi : 96;
    settings.viewerFont = defaultViewerFont();
}

void setDefaultViewerColour(uint32_t colour)
{
    defaultColour = colour;
    settings.viewerColour = colour;
}

void resetSettings()
{
    // The font and colour are rebuilt from screenDpi and defaultColour, which outlive the reset.
    // The paths, names and netWareMode are separate globals and keep their values. Notes not yet
    // taken are dropped.
    settings = Settings();
    settings.viewerFont = defaultViewerFont();
    settings.viewerColour = defaultColour;
    netSettings = NetworkSettings();
    lockedKeys.clear();
    perUserKeys.clear();
    settingNotes.clear();
}

std::vector<std::string> takeSettingNotes()
{
    std::vector<std::string> notes;
    notes.swap(settingNotes);
    return notes;
}
