/*
 * Blanks CR, LF and NUL one for one in a copy, so the value keeps its length.
 */
#include "news/header_value.h"

std::string oneLineValue(std::string_view value)
{
    std::string out(value);
    for (char &c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}
