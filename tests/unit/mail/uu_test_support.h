#pragma once
// Files, encoded lines and articles for the uuencoding tests.

#include <string>
#include <vector>

#include "mail/uu_decoder.h"
#include "mail/uu_encoder.h"
#include "tests/unit/run_program.h"

// n bytes in which every byte value occurs as soon as n reaches 256, in an order that is not a
// simple count, so that a shifted or swapped group shows.
inline std::string everyByteValue(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 167 + (i >> 8) * 13) & 255);
    return s;
}

inline std::vector<std::string> encodeFile(const std::string &path)
{
    UuEncoder enc;
    enc.open(path);
    std::vector<std::string> lines;
    std::string line;
    while (enc.nextLine(line))
        lines.push_back(line);
    return lines;
}

// Feeds each article's lines, ending each article, and finishes.
inline void decodeArticles(UuDecoder &dec, const std::string &dir, const std::vector<std::vector<std::string>> &articles)
{
    dec.start(dir);
    for (const auto &article : articles) {
        for (const std::string &line : article)
            dec.feedLine(line);
        dec.endArticle();
    }
    dec.finish();
}
