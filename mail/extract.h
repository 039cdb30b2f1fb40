#pragma once
// The extract command: the selected articles or mail messages, in list order, decoded into a
// file in the extract directory, which is then offered to the program that opens its type.

#include <string>

struct Article;

// What the window hands over: its selection, entry by entry, loaded the way the window loads
// them (the news side through its article loader, the mail side from its folder).
class ExtractSelection {
public:
    virtual ~ExtractSelection() = default;
    virtual int count() const = 0;
    // The subject entry k has in the window's list, without loading it.
    virtual std::string subject(int k) const = 0;
    // Entry k (from 0, in list order), loaded if it is not the loaded one; nullptr when it could
    // not be had (the loader has said why).
    virtual const Article *load(int k) = 0;
    // After the command: a window that shows one entry at a time shows its own again when
    // loading for the command changed it.
    virtual void showCurrentAgain() {}
};

inline constexpr const char *extractCaption = "Extract article(s)";

void extractArticles(ExtractSelection &selection);

// The command line that opens the file (full path), from the file's extension; empty when no
// program is known for it.
std::string openCommandFor(const std::string &path);
