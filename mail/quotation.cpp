/*
 * Builds the quoted lines within one size budget, which the introducing line and the article's
 * lines share.
 */
#include "mail/quotation.h"

#include "news/article.h"

std::vector<std::string> quotation(const Article &article, QuoteStyle style)
{
    std::vector<std::string> out;
    size_t used = 0;
    auto add = [&out, &used](std::string line) {
        if (used + line.size() + 2 > quotationMax) {
            // At 65518 bytes used, an empty line takes the last two; at 65519 not even its CR LF
            // fits.
            if (used + 2 <= quotationMax)
                out.emplace_back();
            return false;
        }
        used += line.size() + 2;
        out.push_back(std::move(line));
        return true;
    };
    if (style == QuoteStyle::attributed &&
        !add("In article " + std::string(article.messageId) + " " + std::string(article.from) + " writes:"))
        return out;
    if (style == QuoteStyle::forwarded && !add("--- Forwarded message follows ---"))
        return out;
    for (const ArticleLine &l : article.lines) {
        std::string text = l.text;
        // An empty line gets no ">". The mark goes on before the size test, so it is counted too.
        if (style == QuoteStyle::attributed && !text.empty())
            text = ">" + text;
        if (!add(std::move(text)))
            break;
    }
    return out;
}
