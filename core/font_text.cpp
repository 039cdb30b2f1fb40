/*
 * Writes a font as one comma-separated line and reads it back. The two functions share nothing but
 * the order of the fields, which has to stay the same in both.
 */
#include "core/font_text.h"

#include <cstdio>

#include "core/text.h"

namespace {
constexpr size_t faceNameMax = 31;
}

std::string fontText(const LogFont &f)
{
    // Holds the numbers only, at most 67 characters: five of up to 6 and eight of up to 3, each
    // with its comma. The name, of any length, is joined on afterwards.
    char buf[160];
    std::snprintf(buf, sizeof buf, ",%d,%d,%d,%d,%d,%u,%u,%u,%u,%u,%u,%u,%u", f.height, f.width, f.escapement,
                  f.orientation, f.weight, f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision,
                  f.clipPrecision, f.quality, f.pitchAndFamily);
    return f.faceName + buf;
}

LogFont parseFontText(const std::string &text)
{
    LogFont f;
    size_t comma = text.find(',');
    // Without a comma the whole text is the name.
    f.faceName = cutText(text.substr(0, comma), faceNameMax);
    std::string rest = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    for (char &c : rest)
        if (c == ',')
            c = ' ';
    int16_t *words[] = {&f.height, &f.width, &f.escapement, &f.orientation, &f.weight};
    for (auto *w : words)
        *w = static_cast<int16_t>(takeInteger(rest));
    uint8_t *bytes[] = {&f.italic,       &f.underline,     &f.strikeOut, &f.charSet,
                        &f.outPrecision, &f.clipPrecision, &f.quality,   &f.pitchAndFamily};
    for (auto *b : bytes)
        *b = static_cast<uint8_t>(takeInteger(rest));
    return f;
}
