/*
 * Answers shell requests from a user database. netWareShellRequest checks that there is a shell
 * and that the length word fits, then passes the fields to one of three handlers. Each handler
 * reads all its fields, tests the reader and the reply size once, and only then looks up the
 * object and writes. The database and the SYS: directory are fetched anew through users and
 * sysDirectory, so useBindery takes effect at the next call.
 */
#include "platform/netware/netware_shell.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/netware/user_database.h"

namespace {

const UserDatabase *testUsers = nullptr;
std::string testVolume;

const UserDatabase &users()
{
    static const OsUserDatabase os;
    return testUsers ? *testUsers : os;
}

std::string sysDirectory()
{
    // A test database also decides the directory: the environment is then ignored, and an empty
    // test directory means no shell.
    std::string dir = testUsers ? testVolume : [] {
        const char *v = std::getenv("NORVANE_NETWARE_SYS");
        return std::string(v ? v : "");
    }();
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

constexpr uint32_t groupIdBit = 0x80000000u;
constexpr uint16_t userType = 1, groupType = 2;

// Reads a request's fields; every read past the end fails the request.
class RequestReader {
public:
    explicit RequestReader(std::span<const uint8_t> b) : bytes(b) {}
    bool ok() const { return good; }
    uint8_t byte()
    {
        // A failed read gives 0 and leaves good false for the rest of the request, so a handler
        // may read every field before it asks ok.
        if (at >= bytes.size()) {
            good = false;
            return 0;
        }
        return bytes[at++];
    }
    uint16_t word()
    {
        // The high byte is read in a statement of its own because the order of two byte() calls
        // within one expression is not fixed.
        uint16_t hi = byte();
        return static_cast<uint16_t>(hi << 8 | byte());
    }
    std::string text()
    {
        size_t n = byte();
        if (!good || bytes.size() - at < n) {
            good = false;
            return {};
        }
        std::string s(reinterpret_cast<const char *>(bytes.data() + at), n);
        at += n;
        return s;
    }

private:
    std::span<const uint8_t> bytes;
    size_t at = 0;
    bool good = true;
};

// Writes a reply's fields after its length word; refuses to write past the buffer.
class ReplyWriter {
public:
    explicit ReplyWriter(std::span<uint8_t> b) : bytes(b) {}
    // The put methods check nothing themselves, so this must succeed first for the furthest byte
    // written. The size is tested against 2 before the subtraction, which would otherwise wrap.
    bool fits(size_t n) const { return bytes.size() >= 2 && bytes.size() - 2 >= n; }
    void put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[2 + at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    void put16(size_t at, uint16_t v)
    {
        bytes[2 + at] = static_cast<uint8_t>(v >> 8);
        bytes[2 + at + 1] = static_cast<uint8_t>(v);
    }
    void putText(size_t at, const std::string &s, size_t field)
    {
        std::memset(&bytes[2 + at], 0, field);
        // A text as long as its field fills it with no closing zero; a longer one is cut.
        std::memcpy(&bytes[2 + at], s.data(), std::min(s.size(), field));
    }
    void put8(size_t at, uint8_t v) { bytes[2 + at] = v; }

private:
    std::span<uint8_t> bytes;
};

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Tries the name as given, then lower-cased, so an exact match wins when two names differ only in
// case.
std::optional<UserRecord> findUser(const std::string &name)
{
    if (auto u = users().userNamed(name))
        return u;
    if (auto u = users().userNamed(lower(name)))
        return u;
    // The check asks with the login name lower-cased; a name of mixed case is still the user's.
    if (auto u = users().currentUser(); u && lower(u->name) == lower(name))
        return u;
    return std::nullopt;
}

std::optional<GroupRecord> findGroup(const std::string &name)
{
    if (auto g = users().groupNamed(name))
        return g;
    return users().groupNamed(lower(name));
}

uint8_t connectionInformation(RequestReader &in, ReplyWriter &out)
{
    uint8_t connection = in.byte();
    if (!in.ok() || connection != 1 || !out.fits(62))
        return nwBadRequest;
    auto user = users().currentUser();
    if (!user)
        return nwNoSuchObject;
    out.put32(0, user->uid);
    out.put16(4, userType);
    out.putText(6, user->name, 48);
    return 0;
}

uint8_t objectId(RequestReader &in, ReplyWriter &out)
{
    uint16_t type = in.word();
    std::string name = in.text();
    if (!in.ok() || !out.fits(54))
        return nwBadRequest;
    if (type == userType) {
        auto u = findUser(name);
        if (!u)
            return nwNoSuchObject;
        out.put32(0, u->uid);
        out.putText(6, u->name, 48);
    } else if (type == groupType) {
        auto g = findGroup(name);
        if (!g)
            return nwNoSuchObject;
        // The top bit marks a group: gid 100 is sent as 0x80000064.
        out.put32(0, g->gid | groupIdBit);
        out.putText(6, g->name, 48);
    } else {
        return nwNoSuchObject;
    }
    out.put16(4, type);
    return 0;
}

uint8_t propertyValue(RequestReader &in, ReplyWriter &out)
{
    uint16_t type = in.word();
    std::string name = in.text();
    uint8_t segment = in.byte();
    std::string property = in.text();
    // Segments count from 1; refusing 0 here keeps segment - 1 below from going negative.
    if (!in.ok() || segment == 0 || !out.fits(130))
        return nwBadRequest;
    if (type != userType)
        return nwNoSuchProperty;
    auto u = findUser(name);
    if (!u)
        return nwNoSuchObject;
    property = lower(property);
    if (property == "identification") {
        if (segment != 1)
            return nwNoSuchSegment;
        std::string full = gecosFullName(u->gecos);
        if (full.empty())
            return nwNoSuchProperty;
        out.putText(0, full, 128);
        out.put8(128, 0);
        out.put8(129, 0);  // an item property
        return 0;
    }
    if (property == "groups_i'm_in") {
        std::vector<uint32_t> ids = users().groupsOf(*u);
        // A segment holds 32 IDs of 4 bytes, 128 in all. With 40 groups, segment 1 carries the
        // first 32 and the more flag 0xFF, segment 2 the other 8 and flag 0, and segment 3 does
        // not exist. A user without groups still gets segment 1, all zeros.
        size_t first = 32u * (segment - 1);
        if (segment > 1 && first >= ids.size())
            return nwNoSuchSegment;
        // The zeros left after the last ID end the list.
        out.putText(0, {}, 128);
        for (size_t i = first; i < ids.size() && i < first + 32; ++i)
            out.put32(4 * (i - first), ids[i] | groupIdBit);
        out.put8(128, first + 32 < ids.size() ? 0xFF : 0);
        out.put8(129, 2);  // a set property
        return 0;
    }
    return nwNoSuchProperty;
}

} // namespace

uint8_t getConnectionNumber()
{
    if (sysDirectory().empty() || !users().currentUser())
        return 0;
    return 1;
}

uint8_t netWareShellRequest(std::span<const uint8_t> request, std::span<uint8_t> reply)
{
    if (getConnectionNumber() == 0 || request.size() < 3)
        return nwBadRequest;
    size_t length = request[0] | static_cast<size_t>(request[1]) << 8;
    // The length counts the subfunction byte but not itself: for 02 00 16 01 it is 2, and the
    // reader gets the single byte 01.
    if (length < 1 || length > request.size() - 2)
        return nwBadRequest;
    RequestReader in(request.subspan(3, length - 1));
    ReplyWriter out(reply);
    switch (request[2]) {
    case 0x16: return connectionInformation(in, out);
    case 0x35: return objectId(in, out);
    case 0x3D: return propertyValue(in, out);
    default: return nwBadRequest;
    }
}

std::string netWareLocalPath(const std::string &volumePath)
{
    std::string sys = sysDirectory();
    if (sys.empty() || volumePath.size() < 4 || lower(volumePath.substr(0, 4)) != "sys:")
        return {};
    std::string rest = volumePath.substr(4);
    // The directory already ends in a slash, so leading ones are dropped: with /srv/nw,
    // "SYS:/MAIL/1" gives /srv/nw/MAIL/1. Only the volume name is matched without regard to case;
    // the rest is kept as given.
    while (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    return sys + rest;
}

void useBindery(const UserDatabase *u, const std::string &sys)
{
    // Only the pointer is kept, while the directory text is copied.
    testUsers = u;
    testVolume = sys;
}
