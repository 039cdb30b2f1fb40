// Reads arbitrary bytes as NEWS.PRM, saves the record and reads the saved file into a fresh
// record: the save must succeed and every saved key must read back as it was written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/settings.h"

namespace {

std::string scratch()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/nvfuzz.XXXXXX";
        const char *d = ::mkdtemp(pattern);
        if (!d)
            std::abort();
        return std::string(d) + "/";
    }();
    static const bool cleanUp = [] {
        std::atexit([] {
            ::unlink((dir + "NEWS.PRM").c_str());
            ::rmdir(dir.c_str());
        });
        return true;
    }();
    (void)cleanUp;
    return dir;
}

std::vector<std::string> savedTexts()
{
    std::vector<std::string> v;
    for (const auto &k : savedSettingKeys())
        v.push_back(settingValueText(k));
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = scratch() + "NEWS.PRM";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    resetSettings();
    loadSettingsFile(path, false);
    std::vector<std::string> before = savedTexts();
    if (!saveSettingsFile(path))
        std::abort();
    resetSettings();
    if (!loadSettingsFile(path, false))
        std::abort();
    std::vector<std::string> after = savedTexts();
    const auto &keys = savedSettingKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        // A line longer than 255 characters is cut when read; such a value cannot come back whole.
        size_t lineLength = std::max<size_t>(keys[i].size(), 20) + 2 + before[i].size();
        if (lineLength <= 255 && before[i] != after[i]) {
            std::fprintf(stderr, "%s: \"%s\" came back as \"%s\"\n", keys[i].c_str(), before[i].c_str(),
                         after[i].c_str());
            std::abort();
        }
    }
    return 0;
}
