#include "core/settings.h"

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
