#pragma once
// The compose windows: a row of buttons (Send, Discard, Insert, Attach), a stack of labelled
// one-line fields and the body editor. The mail window serves new mail, replies, forwards and
// bounces; the post window new articles and follow-ups.

#include <string>
#include <vector>

#include "platform/win/mdi.h"

class BodyEditor;
class MailStore;
class QLabel;
class QLineEdit;
class QPushButton;
struct Article;
struct NewsEngine;

class ComposeWindow : public MdiChild {
public:
    static constexpr int idSend = 200, idDiscard = 201, idAttach = 202, idInsert = 203, idBody = 204;

    ~ComposeWindow() override;
    std::string className() const override { return "ComposeWindow"; }

    bool command(int id) override;
    bool message(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    bool canClose() override;
    void closed() override;
    std::string statusText() const override;

    std::string fieldText(int id) const;
    void setFieldText(int id, const std::string &text);
    BodyEditor *body() const { return bodyEdit; }
    const std::string &attachment() const { return attachmentPath; }
    int mode() const { return composeMode; }
    // The menu commands grayed while a compose window has the focus.
    static const std::vector<int> &grayedCommands();

protected:
    struct Field {
        int id;
        QLabel *label;
        QLineEdit *edit;
    };
    ComposeWindow(MdiFrame *frame, const std::string &caption, int mode, const Article *answered,
                  MailStore &store, const std::vector<std::pair<int, const char *>> &fields);

    // Sends the window's text; true when it went out (the window then closes without asking).
    virtual bool send() = 0;
    // The question of the close query.
    virtual const char *discardQuestion() const = 0;
    virtual const char *queryCaption() const = 0;

    // The fields and body as bytes for sending; false when the user would rather not send text
    // that the 8-bit character set cannot hold.
    bool takeText(std::vector<std::string> &fields, std::vector<std::string> &lines);
    void setStatus(const std::string &text);
    // The body's text: each line followed by a line end, the caret after the last.
    void setBodyLines(const std::vector<std::string> &lines);

    int composeMode;
    const Article *answered;
    MailStore &store;
    std::string attachmentPath;
    bool closeConfirmed = false;
    // The text answered came in as UTF-8: the window sends UTF-8, so that text goes out unchanged.
    bool startedInUtf8 = false;

private:
    void insertFile();
    void attachFile();
    void layoutChildren();

    std::vector<Field> fields;
    std::vector<QPushButton *> buttons;
    BodyEditor *bodyEdit;
    QLabel *status;
};

// Mail modes 0 to 3: new mail to the author, reply, forward, bounce.
class MailComposeWindow : public ComposeWindow {
public:
    static constexpr int idTo = 101, idSubject = 102, idCc = 103;
    MailComposeWindow(MdiFrame *frame, const std::string &caption, int mode, const Article &article, MailStore &store);
    std::string className() const override { return "MailComposeWindow"; }

protected:
    bool send() override;
    const char *discardQuestion() const override { return "Do you wish to discard this electronic mail"; }
    const char *queryCaption() const override { return "Mail Article"; }
};

// Post modes: 0 a new article in the current group, 1 a follow-up to the current article.
class PostComposeWindow : public ComposeWindow {
public:
    static constexpr int idNewsgroups = 101, idSubject = 102, idKeywords = 103, idSummary = 104,
                         idDistribution = 105;
    PostComposeWindow(MdiFrame *frame, const std::string &caption, int mode, NewsEngine &engine, MailStore &store);
    std::string className() const override { return "PostComposeWindow"; }

protected:
    bool send() override;
    const char *discardQuestion() const override { return "Do you wish to discard this posting"; }
    const char *queryCaption() const override { return "Post Article"; }

private:
    NewsEngine &engine;
};

// Captions: "Mail Article", "Mail article", "Forward article", "Bounce article".
MailComposeWindow *openMailCompose(MdiFrame *frame, const std::string &caption, int mode, const Article &article,
                                   MailStore &store);
// Captions: "Post Article" (mode 0) and "Post followup" (mode 1).
PostComposeWindow *openPostCompose(MdiFrame *frame, const std::string &caption, int mode, NewsEngine &engine,
                                   MailStore &store);
