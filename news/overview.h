#pragma once
// The data lines of the group scan: overview lines (XOVER) taken field by field as their pieces
// arrive, and header lines (XHDR) of a number and a value. Both keep at most 255 characters of any
// value, however long the line.

#include <cstdint>
#include <string>
#include <string_view>

// The fields of one overview line: 1 number, 2 subject, 3 From, 4 date, 5 message identifier,
// 6 references, 7 byte count, 8 line count. Fields 5 to 7 are read but not kept; further fields
// are skipped.
class OverviewFields {
public:
    enum : int { number = 0, subject = 1, from = 2, date = 3, lines = 7, fieldCount = 8 };

    // A piece of the line as the connection gives it (a line may come in many).
    void feed(std::string_view piece);
    // Ready for the next line.
    void clear();

    std::string_view field(int i) const { return i >= 0 && i < fieldCount ? values[i] : std::string_view(); }
    // The article number of field 1; 0 when it is not a decimal number.
    int32_t articleNumber() const;

private:
    std::string values[fieldCount];
    int current = 0;
};

// "1234 value": the leading article number (0 when there is none) and the rest after the number
// and its blanks, cut to 255 characters.
struct HeaderLine {
    int32_t number = 0;
    std::string value;
};
HeaderLine parseHeaderLine(std::string_view line);

// A Lines or Date value of XHDR: "(none)" is no value.
std::string_view xhdrValue(std::string_view value);
