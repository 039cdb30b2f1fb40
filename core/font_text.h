#pragma once
// A logical font and its text in the viewer-font setting: the face name, then five 16-bit and
// eight byte fields, all comma-separated.

#include <cstdint>
#include <string>

// A logical font as the viewer-font text holds it.
struct LogFont {
    std::string faceName = "system";
    int16_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0,
            quality = 0, pitchAndFamily = 0;
};

std::string fontText(const LogFont &font);
LogFont parseFontText(const std::string &text);
