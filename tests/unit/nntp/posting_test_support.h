#pragma once
// Shared by the posting tests: articles as lines, their header values, drafts and headers.

#include <string>
#include <vector>

#include "mail/article_post.h"
#include "mail/post_actions.h"

// The lines, each followed by the line end given.
inline std::string joinLines(const std::vector<std::string> &lines, const std::string &end = "\r\n")
{
    std::string s;
    for (const std::string &l : lines)
        s += l + end;
    return s;
}

// The value of the first header line of that name, "(none)" when the header has none.
inline std::string headerOf(const std::vector<std::string> &article, const std::string &name)
{
    for (const std::string &l : article) {
        if (l.empty())
            break;
        if (l.rfind(name + ": ", 0) == 0)
            return l.substr(name.size() + 2);
    }
    return "(none)";
}

inline PostHeaders headersFor(const std::string &newsgroups, const std::string &subject)
{
    PostHeaders h;
    h.newsgroups = newsgroups;
    h.subject = subject;
    return h;
}

inline PostDraft draftFor(const std::string &newsgroups, const std::string &subject, std::vector<std::string> text)
{
    PostDraft d;
    d.newsgroups = newsgroups;
    d.subject = subject;
    d.text = std::move(text);
    return d;
}
