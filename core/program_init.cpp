/*
 * Resets the program's globals, settles where its files live, then applies the settings sources in
 * turn. The protect option and the NetWare probe come first because they decide the mail
 * directory, and that directory decides which NEWS.PRM is read. The environment and the command
 * line are consulted twice: early for the few options needed to find the files, and again after
 * the settings file so that they override it.
 */
#include "core/program_init.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/netware_check.h"
#include "core/settings.h"
#include "platform/win/base/environment.h"

namespace {

bool fileExists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string homeDirectory()
{
    // An empty HOME counts as unset, and the user database is asked next.
    if (const char *h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string xdgMailDirectory()
{
    std::string base;
    // A relative XDG_DATA_HOME is ignored in favour of the default under the home directory.
    if (const char *x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/')
        base = x;
    else
        base = homeDirectory() + "/.local/share";
    if (base.empty() || base.back() != '/')
        base += '/';
    return base + "norvane/";
}

// mkdir -p; the directories made are private to the user.
void makeDirectories(const std::string &dir)
{
    // Starting at 1 skips the root slash. "/a/b/" tries "/a", "/a/b" and "/a/b/"; results are
    // ignored, since mkdir simply fails on a directory that exists.
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            ::mkdir(dir.substr(0, i).c_str(), 0700);
}

} // namespace

bool getParameter(const std::string &name, int argc, char **argv, std::string *value)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || argv[i][0] != '-')
            continue;
        std::string key, v;
        splitSettingLine(cutText(argv[i] + 1), key, v);
        // The first match wins, and an option without a value still counts as given, while an
        // empty environment variable does not. When nothing matches, *value is left as it was.
        if (key == name) {
            if (value)
                *value = v;
            return true;
        }
    }
    bool present = false;
    std::string v = environmentValue(name, &present);
    if (present && !v.empty()) {
        if (value)
            *value = v;
        return true;
    }
    return false;
}

std::string executableDirectory()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path;
    if (n > 0) {
        // readlink writes no terminator, so the length comes from n.
        path.assign(buf, static_cast<size_t>(n));
    } else if (char *cwd = ::getcwd(buf, sizeof buf)) {
        path = std::string(cwd) + "/norvane";
    } else {
        path = "./norvane";
    }
    // Keeps the slash: "/opt/app/norvane" gives "/opt/app/". The fallbacks above append a file
    // name so that this cut removes only that.
    return path.substr(0, path.rfind('/') + 1);
}

std::string defaultMailDirectory(const std::string &programDir)
{
    if (!programDir.empty() && ::access(programDir.c_str(), W_OK) == 0)
        return programDir;
    std::string dir = xdgMailDirectory();
    makeDirectories(dir);
    return dir;
}

void initProgram(int argc, char **argv)
{
    // Everything is cleared first so that a repeated run inherits nothing; groupFilePath, for one,
    // stays empty when no NEWS.INI is found.
    resetSettings();
    programDirectory.clear();
    netWareMode = false;
    loginName.clear();
    binderyFullName.clear();
    settingsPath.clear();
    groupFilePath.clear();
    groupSavePath.clear();
    productVersion.clear();

    if (getParameter("protect", argc, argv))
        settings.protectMode = true;

    programDirectory = executableDirectory();
    std::string mailDirectory;
    // Protect mode makes disable_nw ineffective, so protect has to be read before this.
    bool probe = settings.protectMode || !getParameter("disable_nw", argc, argv);
    std::string netWareDirectory;
    if (probe && detectNetWare(netWareDirectory)) {
        netWareMode = true;
        mailDirectory = netWareDirectory;
        // A new user's mail directory is made at the first start.
        makeDirectories(mailDirectory);
    } else {
        loginName.clear();
        binderyFullName.clear();
        mailDirectory = defaultMailDirectory(programDirectory);
    }

    std::string maildir;
    // An explicit maildir replaces either choice above, the NetWare directory included.
    if (getParameter("maildir", argc, argv, &maildir))
        mailDirectory = mailDirectoryText(maildir);
    settings.mailDirectory = mailDirectory;

    settingsPath = mailDirectory + "NEWS.PRM";
    if (fileExists(mailDirectory + "NEWS.INI"))
        groupFilePath = mailDirectory + "NEWS.INI";
    else if (fileExists(programDirectory + "NEWS.INI"))
        groupFilePath = programDirectory + "NEWS.INI";
    // Saving always targets the mail directory, even when the groups were read from the program
    // directory's copy.
    groupSavePath = mailDirectory + "NEWS.INI";

    // Later sources override earlier ones.
    loadSettingsFile(settingsPath, false);
    for (const auto &s : environmentBlock())
        applySettingLine(s);
    // Only the first argument without a dash names the host; later ones are ignored. A flag is
    // needed because nntpHost may already hold a value from an earlier source.
    bool hostGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        std::string arg = argv[i];
        if (!arg.empty() && arg[0] == '-')
            applySettingLine(arg.substr(1));
        else if (!hostGiven) {
            settings.nntpHost = cutText(arg, 79);
            hostGiven = true;
        }
    }
    // The site file is loaded after the user's own sources, from the program directory when there
    // is no NetWare volume. The login name fills in only a user that is still empty after all of
    // them.
    if (netWareMode) {
        std::string site = siteSettingsDirectory();
        loadSettingsFile((site.empty() ? programDirectory : site) + "NEWS.PRM", true);
        if (settings.user.empty())
            settings.user = cutText(loginName, 80);
    }

    // A maildir setting moves the mail directory, not the settings file: saving goes on to the
    // file that was read, which is the one the next start reads again. (A maildir from the
    // environment or the command line was found before reading, so that file is in it.)

    productVersion = "Norvane for Windows [Version 1.0 Rev B final beta #4]";
}
