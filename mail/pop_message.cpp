/*
 * Turns server line pieces into work file text. Flags kept between calls let a line arrive in
 * several pieces, while only its first piece is tested for a dot, a header name or "From ".
 */
#include "mail/pop_message.h"

#include "core/text.h"

bool PopMessageReader::take(std::string_view p, bool complete, std::string &out)
{
    if (lineStart) {
        dropLine = false;
        if (complete && p == ".")
            return false;
        if (p.starts_with(".."))
            p.remove_prefix(1);
        if (header) {
            if (p.empty() && complete) {
                header = false;
            } else if (!fromSeen && p.starts_with("From:")) {
                fromSeen = true;
                sender = afterFirstWord(p);
            } else if (!dateSeen && p.starts_with("Date:")) {
                dateSeen = true;
                date = afterFirstWord(p);
            } else if (p.starts_with("X-status:")) {
                // A fetched message is always new; the rest of a long status line goes too.
                p = "X-status: N";
                dropLine = true;
            }
        }
        if (p.starts_with("From "))
            out += '>';
    } else if (dropLine) {
        // Later pieces of a replaced status line add nothing, but the one that completes it still
        // writes the CR LF.
        p = {};
    }
    out.append(p);
    if (complete)
        out += "\r\n";
    lineStart = complete;
    return true;
}
