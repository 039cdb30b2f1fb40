/*
 * Fills, empties and saves the record of one article. Lines gather through addArticleLine, which
 * cuts them and tracks the longest, until clearArticle resets the record. writeArticleLines sends
 * the gathered lines to disk in batches.
 */
#include "news/article.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int64_t heapSizeOf(const ArticleLine &line)
{
    // A text of up to 15 characters counts as lying inside the object; a longer one adds its
    // capacity and a terminator byte.
    return int64_t(sizeof(ArticleLine)) + (line.text.size() > 15 ? int64_t(line.text.capacity()) + 1 : 0);
}

void clearArticle(Article &article)
{
    article.lines.freeAll();
    article.lines.overflowed = false;
    for (PString *f : {&article.newsgroups, &article.to, &article.from, &article.subject, &article.messageId,
                       &article.keywords, &article.summary, &article.references, &article.distribution,
                       &article.replyTo, &article.cc, &article.date})
        f->clear();
    article.maxLineLength = 0;
}

void addArticleLine(Article &article, const std::string &text)
{
    size_t length = text.size() < pstringMax ? text.size() : pstringMax;
    if (!lowMemory()) {
        article.lines.insert(ArticleLine{text.substr(0, length)});
        // The copy was not stored when the collection overflowed; the caller reads the flag.
    }
    if (length > article.maxLineLength)
        article.maxLineLength = static_cast<uint16_t>(length);
}

std::string rot13(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        // Half the alphabet each way, so a second pass restores the text: 'n' gives (13 + 13) % 26
        // = 0, which is 'a'.
        if (c >= 'a' && c <= 'z')
            c = char('a' + (c - 'a' + 13) % 26);
        else if (c >= 'A' && c <= 'Z')
            c = char('A' + (c - 'A' + 13) % 26);
    }
    return out;
}

bool writeArticleLines(const std::string &file, bool append, const Article &article)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0)
        return false;
    std::string buffer;
    bool ok = true;
    auto flush = [&]() {
        size_t done = 0;
        // write may take only part of the buffer, so done advances by what it took. Once ok is
        // false, later calls write nothing.
        while (ok && done < buffer.size()) {
            ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ok = false;
            else
                done += size_t(n);
        }
        buffer.clear();
    };
    for (const ArticleLine &line : article.lines) {
        buffer += line.text;
        buffer += "\r\n";
        if (buffer.size() >= 4096)
            flush();
        if (!ok)
            break;
    }
    flush();
    // close can report a delayed write error, so its result counts too.
    if (::close(fd) != 0)
        ok = false;
    return ok;
}
