#pragma once
// The uudecoder: a state machine fed the lines of one or more articles in the order the user
// selected them. It passes over headers, signatures and the cut markers around each part, and
// writes the one file it finds into the extract directory.
//
// The name from the "begin" line never leaves that directory, never makes a hidden file and never
// writes through a link or into a device; an existing file is replaced only when mayReplace
// agrees. The file is written under a temporary name and takes its own only when the decoding
// ended well, so a failed decoding leaves no partial file and an old file of that name intact.

#include <functional>
#include <string>
#include <string_view>

#include "mail/decoded_file.h"

class UuDecoder {
public:
    // The directory gets a '/' when it has none and is made absolute.
    void start(const std::string &dir);
    void feedLine(std::string_view line);
    // After the last line of each article.
    void endArticle();
    // Closes the output and sets the final error: afterwards errorText is empty only when the
    // file was decoded whole and stands under its name.
    void finish();

    // Asked with the full path before an existing file is replaced; without it nothing is replaced.
    std::function<bool(const std::string &path)> mayReplace;

    std::string fileName;   // from the "begin" line, reduced to a safe name and extension
    std::string directory;  // absolute, ends in '/'
    std::string errorText;
    bool sawBegin = false;  // a "BEGIN" cut marker came before the "begin" line
    // 0 searching for "begin", 1 data, 2 length-0 line seen, 3 after an "END" marker, 4 text
    // inside an article, 5 a new article began during the data, 6 "end" seen.
    int state = 0;

    std::string outputPath() const { return directory + fileName; }

private:
    void beginFile(std::string_view rest);
    void dataLine(std::string_view line);
    void setError(const char *text)
    {
        if (errorText.empty())
            errorText = text;
    }

    DecodedFile out;
    bool replace = false;  // the user agreed to replace the file of that name
};

// The file name of a "begin" line (the text after the mode) as it is created: the last path
// part of either separator, at most 8 characters of name and a dot with at most 3 of extension,
// without leading dots, with blanks, control and shell-special characters as "_". Empty when
// nothing usable is left.
std::string uuSafeFileName(std::string_view text);

// True when the line has the exact shape of a data line: its length character and the number of
// characters that follow agree (one or two spare characters allowed), all in the data range.
bool isUuDataLine(std::string_view line);
