#pragma once
// Encoded files inside messages: the cut markers around the encoded lines of each part, and the
// split of a large file into numbered parts of at most 950 encoded lines. The senders write the
// headers of each message and hand every line on (dot-stuffed) through the sink.

#include <cstdint>
#include <functional>
#include <string_view>

#include "mail/uu_encoder.h"

inline constexpr std::string_view uuBeginMarker = "BEGIN--cut here--cut here----";
inline constexpr std::string_view uuEndMarker = "END--cut here--cut here----";
inline constexpr uint32_t uuPartLines = 950;
// A file travels inside the text it comes with while the two together stay within this many lines.
inline constexpr uint32_t uuInlineLines = 900;

// True when body lines plus encoded lines are too many for one message.
inline bool uuNeedsParts(uint32_t bodyLines, uint32_t encodedLines) { return bodyLines + encodedLines > uuInlineLines; }
inline uint32_t uuPartCount(uint32_t encodedLines) { return (encodedLines + uuPartLines - 1) / uuPartLines; }

// Gives one line to the message being written; false when it could not be sent.
using LineSink = std::function<bool(std::string_view line)>;

// Writes one part: "UUENCODED by " + producer, an empty line, the BEGIN marker, the encoder's next
// lines up to maxLines (stopping early at its last line or its first error), the END marker. A
// part that goes inside a message of its own passes uuPartLines; one that goes inside the text
// passes the whole encodedLineCount. False when the sink refused a line; the encoder's errorText
// tells a failed read.
bool writeUuPart(UuEncoder &encoder, std::string_view producer, uint32_t maxLines, const LineSink &sink);
