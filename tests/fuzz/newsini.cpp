// The NEWS.INI line reader on arbitrary bytes; whatever loads must save back and load again to
// the same database.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/status.h"
#include "news/group_database.h"
#include "news/group_file.h"
#include "news/group_list.h"

namespace {

// Writes the groups as file lines, leaving out those neither subscribed nor holding a read state,
// so both databases are compared on the same terms.
std::string fileText(const GroupDatabase &db)
{
    std::string out;
    for (const GroupPointer &g : db.allGroups)
        if (g->subscribed() || g->readState) {
            appendGroupLine(out, *g);
            out += "\r\n";
        }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    errorHook = [](const std::string &) {};
    statusHook = [](const std::string &) {};
    std::string bytes(reinterpret_cast<const char *>(data), size);

    GroupDatabase db;
    LineReader in;
    in.openMemory(bytes);
    readGroupLines(db, in);
    std::string saved = fileText(db);

    GroupDatabase again;
    LineReader in2;
    in2.openMemory(saved);
    readGroupLines(again, in2);
    // Compared with the first save and not with the input, whose lines need not be in the form the
    // writer gives them.
    if (fileText(again) != saved)
        __builtin_trap();
    for (const GroupPointer &g : db.allGroups)
        if (g->name.empty() || g->name.size() > 255)
            __builtin_trap();

    // The same bytes go through the group list reader, where nothing is compared and only a crash
    // would show.
    GroupDatabase list;
    LineReader in3;
    in3.openMemory(bytes);
    readGroupListLines(list, in3);
    return 0;
}
