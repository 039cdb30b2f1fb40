/*
 * Frames the encoder's next lines with the cut markers; the encoder keeps its place, so repeated
 * calls give successive parts of a file.
 */
#include "mail/uu_parts.h"

#include <string>

bool writeUuPart(UuEncoder &encoder, std::string_view producer, uint32_t maxLines, const LineSink &sink)
{
    if (!sink("UUENCODED by " + std::string(producer)) || !sink("") || !sink(uuBeginMarker))
        return false;
    std::string line;
    for (uint32_t n = 0; n < maxLines && encoder.errorText.empty() && encoder.nextLine(line); ++n)
        if (!sink(line))
            return false;
    return sink(uuEndMarker);
}
