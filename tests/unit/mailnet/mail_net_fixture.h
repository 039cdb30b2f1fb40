#pragma once
// Test base for sending and fetching: a scratch mail directory with its store, the questions to
// the user recorded (the input dialog answers with `typedPassword` unless told to cancel), and
// the settings of a user "ann" at lab.test.

#include <string>
#include <vector>

#include "core/ask.h"
#include "core/settings.h"
#include "core/text.h"
#include "mail/mail_store.h"
#include "mail/pop_fetch.h"
#include "mail/smtp_send.h"
#include "tests/fakes/session_fixture.h"
#include "tests/unit/temp_dir.h"

struct Asked {
    std::string text, caption;
};

class MailNetTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        settings.mailDirectory = dir.path();
        settings.user = "ann";
        settings.site = "lab.test";
        settings.fullname = "Ann Other";
        store.loadFolders();
        savedQuestion_ = questionHook;
        savedInput_ = inputHook;
        questionHook = [this](const std::string &text, const std::string &caption, unsigned) {
            boxes.push_back({text, caption});
            return IDOK;
        };
        inputHook = [this](const std::string &prompt, const std::string &caption, std::string &value) {
            prompts.push_back({prompt, caption});
            if (cancelPrompt)
                return false;
            value = typedPassword;
            return true;
        };
    }
    void TearDown() override
    {
        questionHook = savedQuestion_;
        inputHook = savedInput_;
        SessionTest::TearDown();
    }

    // The text of a folder's file, empty when there is no such folder.
    std::string folderText(const std::string &title)
    {
        int index = store.findFolder(title);
        return index < 0 ? std::string() : dir.read(store.folders.at(index)->fileName);
    }
    static int countOf(const std::string &text, const std::string &part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    static bool has(const std::vector<std::string> &lines, const std::string &line)
    {
        for (const std::string &l : lines)
            if (l == line)
                return true;
        return false;
    }
    static bool hasPrefix(const std::vector<std::string> &lines, const std::string &prefix)
    {
        for (const std::string &l : lines)
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    TempDir dir;
    MailStore store{dir.path()};
    std::vector<Asked> boxes, prompts;
    bool cancelPrompt = false;
    std::string typedPassword = "secret";

private:
    QuestionHook savedQuestion_;
    InputHook savedInput_;
};
