#pragma once
// Shared by the folder store tests: a store over a scratch mail directory, and what its folder lists.

#include <string>
#include <vector>

#include "core/status.h"
#include "mail/mail_store.h"
#include "tests/unit/temp_dir.h"

struct Listed {
    std::string from, subject, date;
    char status;
    bool operator==(const Listed &) const = default;
};
inline std::ostream &operator<<(std::ostream &o, const Listed &l)
{
    return o << "{" << l.from << "|" << l.subject << "|" << l.date << "|'" << l.status << "'}";
}

inline std::vector<Listed> listed(const MailStore &store)
{
    std::vector<Listed> v;
    for (const MailItem &i : store.items)
        v.push_back({i.from, i.subject, i.date, i.status});
    return v;
}

// A message as the store writes it: separator, header with a status line, body.
inline std::string message(const std::string &from, const std::string &subject, char status = 'N',
                           const std::string &body = "text\r\n")
{
    return "From " + from + " Mon Jan 3 10:00:00 1994\r\nFrom: " + from + "\r\nSubject: " + subject +
           "\r\nX-status: " + status + "\r\n\r\n" + body;
}

struct StoreFixture {
    TempDir dir;
    MailStore store{dir.path()};

    // Writes the folder file and opens it (sorted by file order unless said otherwise).
    void open(const std::string &bytes, const std::string &name = "TEST.MFL", uint8_t mode = sortUnsorted)
    {
        dir.write(name, bytes);
        store.folders.freeAll();
        store.loadFolders();
        for (int i = 0; i < store.folders.count(); ++i)
            if (store.folders.at(i)->fileName == name)
                store.selectFolder(i);
        store.items.sortMode = mode;
        store.scanFolder();
    }
    std::string bytes(const std::string &name = "TEST.MFL") const { return dir.read(name); }
};
