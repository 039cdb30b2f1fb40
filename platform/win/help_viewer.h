#pragma once
// The help engine: help files made of topics, each found by its keywords, shown in one help
// viewer window beside the file's list of topics. Help files are registered from the program's
// resources under their file name and asked for by path, as the platform's help engine was.

#include <string>
#include <vector>

#include "platform/win/window.h"

struct HelpTopic {
    std::string title;
    std::vector<std::string> keywords;  // matched without regard to case
    std::vector<std::string> lines;
};

struct HelpFile {
    std::string name;     // "WINNORVA.HLP"; a request names it by path, the case does not matter
    std::string caption;  // the viewer's title while it shows this file
    std::vector<HelpTopic> topics;  // the first one is the file's index
};

void registerHelpFile(const HelpFile &file);

// The requests of the help engine.
enum HelpCommand : unsigned {
    HELP_QUIT = 2,        // close the viewer
    HELP_INDEX = 3,       // the file's index
    HELP_HELPONHELP = 4,  // the index of the engine's own help file, "winhelp.hlp"
    HELP_KEY = 0x101,     // the topic with the keyword
};

// Gives false when the file is not there (a message box owned by `owner` says so) or the request
// is unknown. A keyword no topic has shows the index.
bool winHelp(Window *owner, const std::string &path, unsigned command, const std::string &keyword = {});
// Whether the file has a topic with the keyword.
bool helpHasKeyword(const std::string &path, const std::string &keyword);

// The viewer: control 100 the topic's title, 101 its text, 102 the list of the file's topics
// (selecting one shows it), buttons 103 "&Index" and 104 "&Back".
class HelpViewer : public Window {
public:
    HelpViewer();
    ~HelpViewer() override;
    WindowKind kind() const override { return WindowKind::help; }
    std::string className() const override { return "HelpViewer"; }
    bool command(int id) override;
    bool notify(int controlId, int code) override;

    void showTopic(const HelpFile &file, size_t topic, bool remember = true);
    const HelpFile *file() const { return current; }
    size_t topic() const { return currentTopic; }

private:
    const HelpFile *current = nullptr;
    size_t currentTopic = 0;
    std::vector<std::pair<const HelpFile *, size_t>> history;
    bool filling = false;
};

// The open viewer, or null.
HelpViewer *helpViewer();
