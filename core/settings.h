#pragma once
// The settings record and the settings file NEWS.PRM.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/font_text.h"
#include "core/text.h"

// How a connection to a server is secured: not at all, TLS from the first byte, or TLS after the
// protocol's STARTTLS (STLS for POP3).
enum class TlsMode : uint8_t { plain, tls, starttls };

// "plain", "tls" or "starttls"; reading takes any letter case and ignores blanks.
const char *tlsModeText(TlsMode mode);
bool tlsModeFromText(const std::string &text, TlsMode &mode);

struct Settings {
    // Saved keys (the network ones live in netSettings).
    std::string user;            // 80
    std::string site;            // 80
    std::string fullname;        // 80
    std::string nntpHost;        // 79
    std::string smtpHost;        // 79
    std::string organization;    // 80
    std::string signame;         // 80
    uint16_t options = 0;
    uint16_t titleFormat = 4;
    LogFont viewerFont;
    uint32_t viewerColour = 0;
    int16_t windowPlacement[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool windowPlacementGiven = false;
    std::string popHost;         // 79
    std::string popUsername;     // 80
    std::string popPassword;     // 80, in the clear in memory
    uint8_t popReadonly = 0;
    std::string nntpUsername;    // 80
    std::string nntpPassword;    // 80
    std::string extractDir;      // 255
    std::string insertPath = "*.txt";
    std::string attachPath = "*.*";
    std::string saveFilename;
    std::string savePath = "*.*";
    std::string timeZone = "LOCAL";
    std::string lastForward;
    // Written only once they leave their defaults (or the file names them), so that a file of an
    // older reader gains no lines it did not ask for.
    TlsMode nntpTls = TlsMode::plain;   // key nntp-tls
    TlsMode smtpTls = TlsMode::plain;   // key smtp-tls
    TlsMode popTls = TlsMode::plain;    // key pop-tls
    std::string tlsCaFile;       // 255, key tls-ca-file; empty: the system's trust store
    std::string smtpUsername;    // 80; set: SMTP AUTH
    std::string smtpPassword;    // 80, in the clear in memory, written as pop-password is

    // Read, never written.
    bool protectMode = false;
    uint16_t readTimeout = 600;  // key timeout
    std::string mailDirectory;   // key maildir, ends in '/'
    bool batchMode = true;       // key nobatch clears it
    bool protocolLogOn = false;  // keys debug, dbfile
    uint16_t debugFlags = 0;
    std::string dbfile;

    // View flags of commands 601..603.
    bool fullHeaders = false;
    bool wordWrap = false;
    bool rot13 = false;
};

extern Settings settings;

// The network keys. The stack reads them as they are; what a network start settles from them
// (the address in use, the servers BOOTP names) is the stack's own record, netConfig.
struct NetworkSettings {
    uint8_t vector = 0;             // packet driver interrupt, 0 = none, else 0x60..0x7F
    std::string myip = "bootp";     // "bootp", "rarp" or a dotted address; at most 40, lower-cased
    IpAddress netmask = 0;
    IpAddress gateway = 0;          // key mygateway
    uint16_t mtu = 1500;            // 60..1500
    uint16_t mss = 1460;            // 20..1460, at most mtu - 40 after a settings file
    uint16_t rwin = 4096;           // 20..4096
    IpAddress timeServer = 0;       // key time-host: the first time server
    IpAddress nameServer = 0;       // key dns-host: the first name server
    std::string domain;             // domain suffix list, at most 255
    uint16_t traceFlags = 0;        // letters of the key debug: e 1, a 2, r 4, i 8, t 32, u 128
};

extern NetworkSettings netSettings;

// Process-wide values of start-up.
extern std::string programDirectory;   // ends in '/'
extern bool netWareMode;
extern std::string loginName;
extern std::string binderyFullName;
extern std::string settingsPath;
extern std::string groupFilePath;       // empty on the first run
extern std::string groupSavePath;
extern std::string productVersion;

extern std::set<std::string> lockedKeys;
extern std::set<std::string> perUserKeys;

void splitSettingLine(const std::string &line, std::string &key, std::string &value);
std::string applySettingLine(const std::string &line);
bool loadSettingsFile(const std::string &path, bool lock);
bool isKeyLocked(const std::string &key);
void setSettingLine(std::vector<std::string> &lines, const std::string &key, const std::string &value);
bool saveSettingsFile(const std::string &path);

// The saved keys in writer order, and the value text the writer gives each. A text that would not
// read back as it is (leading blanks, an outer pair of quotes) is written between quotes; a line
// break inside a text is written as a blank.
const std::vector<std::string> &savedSettingKeys();
// The keys written only once set or already named in the file, in writer order after the others.
const std::vector<std::string> &sparseSettingKeys();
std::string settingValueText(const std::string &key);

// Start-up defaults that come from the screen: the viewer font is face system at 9 points for the
// screen's vertical dots per inch (96 until the GUI says otherwise), the colour is the system's
// window-text colour. Both also become the current values.
void setScreenDpi(int dpi);
void setDefaultViewerColour(uint32_t colour);
LogFont defaultViewerFont();

// The maildir value as a directory: blanks removed, a '/' appended when missing (an empty value
// is the current directory, "./"), at most 79 characters.
std::string mailDirectoryText(const std::string &value);

// The whole text as an optionally signed decimal number in min..max; anything else gives 0 and,
// when asked, clears `isNumber`. Trailing blanks do not count.
long long wholeInteger(const std::string &whole, long long min, long long max, bool *isNumber = nullptr);
// A packet vector from hexadecimal digits, every other character skipped; a non-zero value is
// clamped into 0x60..0x7F.
uint8_t vectorFromHex(const std::string &text);

// Back to the defaults: the record, netSettings, lockedKeys, perUserKeys and the notes below.
void resetSettings();

// One line for each setting value that was not taken (a timeout that is no number), oldest
// first, handed over once. Start-up reads the settings before the debug log is open and writes
// these lines into it as soon as it is.
std::vector<std::string> takeSettingNotes();

// The saving half of "Sa&ve settings": in netWareMode only the per-user keys are written. Gives
// the result of saveSettingsFile(settingsPath); the caller reports a failure.
bool saveUserSettings();
