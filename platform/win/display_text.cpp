/*
 * Converts between the program's byte strings and Unicode text. The encoding is chosen for a whole
 * string, not per character: one invalid UTF-8 sequence makes toDisplay read every byte singly,
 * and one character without an 8-bit code makes fromDisplay encode everything as UTF-8. Both
 * directions share one table for 0x80..0x9F, indexed by byte on the way in and searched by value
 * on the way out.
 */
#include "platform/win/display_text.h"

#include <QStringDecoder>
#include <algorithm>

namespace {
// Code points of 0x80..0x9F in Windows-1252; 0 where the code page has none.
const char16_t cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool validUtf8(const std::string &s)
{
    // Stateless makes a sequence cut off at the end of the bytes an error instead of a remainder
    // held for a next call.
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() only describes the work; the conversion to QString is what runs it.
    QString decoded = d.decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    (void)decoded;
    return !d.hasError();
}
} // namespace

QString toDisplay(const std::string &bytes)
{
    if (validUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char c : bytes) {
        // Byte 0x80 takes entry 0 and becomes U+20AC; 0xE9 lies beyond the table and becomes
        // U+00E9. A byte whose entry is 0 also keeps its own value.
        if (c >= 0x80 && c < 0xA0 && cp1252High[c - 0x80])
            out += QChar(cp1252High[c - 0x80]);
        else
            out += QChar(static_cast<char16_t>(c));
    }
    return out;
}

namespace {
// The Windows-1252 code of a character, or -1.
int eightBitCode(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    // A zero character has already returned above, so it cannot match the table's 0 entries.
    for (int i = 0; i < 32; ++i)
        if (cp1252High[i] == u)
            return 0x80 + i;
    return -1;
}
} // namespace

std::string fromDisplay(const QString &text)
{
    std::string out;
    for (QChar ch : text) {
        int code = eightBitCode(ch.unicode());
        if (code < 0) {
            // Starts again from the whole text and drops the bytes gathered so far, so the result
            // never mixes two encodings.
            QByteArray u8 = text.toUtf8();
            return std::string(u8.constData(), static_cast<size_t>(u8.size()));
        }
        out += static_cast<char>(code);
    }
    return out;
}

qsizetype firstBeyondEightBit(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (eightBitCode(text[i].unicode()) < 0)
            return i;
    return -1;
}

bool fitsEightBit(const QString &text) { return firstBeyondEightBit(text) < 0; }

bool isUtf8Text(const std::string &bytes)
{
    bool beyondAscii = std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // Pure ASCII gives false, since its bytes read the same either way.
    return beyondAscii && validUtf8(bytes);
}
