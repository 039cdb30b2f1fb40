#pragma once
// The settings record and the settings file NEWS.PRM.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"

// A logical font as the viewer-font text holds it.
struct LogFont {
    std::string faceName = "system";
    int16_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0,
            quality = 0, pitchAndFamily = 0;
};

struct Settings {
    // Saved keys (the network ones live in netConfig).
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
std::string settingValueText(const std::string &key);

std::string scrambleText(const std::string &text);
std::string unscrambleText(const std::string &text);

std::string fontText(const LogFont &font);
LogFont parseFontText(const std::string &text);

// The password as the file holds it (between the quotes) and back. A password made only of
// characters 32..126 is scrambled as it is; any other byte makes the whole password stored as
// character 127 followed by its base64 form, scrambled the same way, so it is never in the clear
// and still survives a save and a reload.
std::string passwordFileText(const std::string &password);
std::string passwordFromFileText(const std::string &text);

// Start-up defaults that come from the screen: the viewer font is face system at 9 points for the
// screen's vertical dots per inch (96 until the GUI says otherwise), the colour is the system's
// window-text colour. Both also become the current values.
void setScreenDpi(int dpi);
void setDefaultViewerColour(uint32_t colour);
LogFont defaultViewerFont();

// The maildir value as a directory: blanks removed, a '/' appended when missing (an empty value
// is the current directory, "./"), at most 79 characters.
std::string mailDirectoryText(const std::string &value);

// Back to the defaults: the record, the network keys of netConfig, lockedKeys, perUserKeys and
// the notes below.
void resetSettings();

// One line for each setting value that was not taken (a timeout that is no number), oldest
// first, handed over once. Start-up reads the settings before the debug log is open and writes
// these lines into it as soon as it is.
std::vector<std::string> takeSettingNotes();

// The saving half of "Sa&ve settings": in netWareMode only the per-user keys are written. Gives
// the result of saveSettingsFile(settingsPath); the caller reports a failure.
bool saveUserSettings();
