#include "mail/extract.h"

#include <sys/stat.h>
#include <vector>

#include "core/ask.h"
#include "core/busy.h"
#include "core/text.h"
#include "core/settings.h"
#include "core/status.h"
#include "mail/uu_decoder.h"
#include "mail/uu_part_order.h"
#include "news/article.h"
#include "platform/win/base/profile.h"
#include "platform/win/base/win_exec.h"

namespace {

bool isDirectory(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void feedArticle(UuDecoder &decoder, const Article &article)
{
    startProgress("Extracting ");
    for (int i = 0; i < article.lines.count() && decoder.errorText.empty(); ++i) {
        decoder.feedLine(article.lines.at(i).text);
        progressTick();
    }
    decoder.endArticle();
    endProgress();
}

// The file came out of a message anybody could have written: it is opened only when the user
// says so, and through argv, so its name cannot become a command.
void offerToOpen(const std::string &path)
{
    std::string command = openCommandFor(path);
    if (command.empty())
        return;
    if (askUser("Open " + path + "?", extractCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (winExec(command) < 0)
        askUser("Unable to start " + command, extractCaption, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

std::string openCommandFor(const std::string &path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    std::string command = extensionCommand(extension);
    size_t caret = command.find('^');
    if (caret == std::string::npos)
        return command;
    // "^" stands for the path without its extension, and the association names the extension in
    // its own case: when it follows, the path is given as it is, which is the file's real name on
    // a file system that tells case. The path goes in quoted, so blanks or quotes in it stay
    // inside the one word.
    std::string after = command.substr(caret + 1);
    std::string stem = path.substr(0, dot);
    size_t end = extension.size() + 1;
    if (after.size() >= end && after[0] == '.' && lowerCase(after.substr(1, extension.size())) == lowerCase(extension) &&
        (after.size() == end || after[end] == ' ' || after[end] == '\t')) {
        stem = path;
        after.erase(0, extension.size() + 1);
    }
    return command.substr(0, caret) + quoteCommandWord(stem) + after;
}

void extractArticles(ExtractSelection &selection)
{
    int n = selection.count();
    if (n <= 0)
        return;
    // Parts numbered in their subjects that the decoder would join wrongly are refused before
    // anything is loaded or written.
    std::vector<std::string> subjects;
    for (int k = 0; k < n; ++k)
        subjects.push_back(selection.subject(k));
    if (std::string order = uuPartOrderError(subjects); !order.empty()) {
        askUser("Decoding error - " + order, extractCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string dir = settings.extractDir;
    if (!askText("Directory", extractCaption, dir))
        return;
    if (dir.size() > 254)
        dir.resize(254);
    settings.extractDir = dir;
    if (!isDirectory(dir)) {
        askUser("Directory does not exist", extractCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }

    UuDecoder decoder;
    decoder.start(dir);
    decoder.mayReplace = [](const std::string &path) {
        return askUser("File " + path + " already exists - replace it?", extractCaption,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    };
    showBusy("", true);
    for (int k = 0; k < n && decoder.errorText.empty() && decoder.state != 6; ++k) {
        setBusyCaption("Extracting article " + std::to_string(k + 1) + " of " + std::to_string(n));
        const Article *article = selection.load(k);
        if (abortRequested || !article)
            break;
        feedArticle(decoder, *article);
    }
    hideBusy();
    decoder.finish();

    if (!decoder.errorText.empty())
        askUser("Decoding error - " + decoder.errorText, extractCaption, MB_OK | MB_ICONEXCLAMATION);
    else
        offerToOpen(decoder.outputPath());
    selection.showCurrentAgain();
}
