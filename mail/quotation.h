#pragma once
// The text a reply, follow-up, forward or bounce starts with, as the body's lines.

#include <string>
#include <vector>

struct Article;

// What the body editor holds: the quotation is cut there, never overrun.
inline constexpr size_t quotationMax = 65520;

enum class QuoteStyle {
    attributed,  // "In article <id> from writes:", then every line with ">" in front
    forwarded,   // "--- Forwarded message follows ---", then every line as it is
    asIs,        // every line as it is
};

// Lines counted with their CR LF. A line that no longer fits is left out (its line end still
// added while that fits) and the rest is cut.
std::vector<std::string> quotation(const Article &article, QuoteStyle style);
