/*
 * Builds length-prefixed request packets, sends them through netWareShellRequest and picks values
 * out of the reply at fixed offsets. Group membership combines two such calls: one turns the group
 * name into an ID, the other walks the user's list of IDs. detectNetWare drives the whole: it
 * identifies the connection, derives the mail directory, then works out the rights and the full
 * name, which both need loginName set first. Results are left in globals that it resets at its
 * start.
 */
#include "core/netware_check.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "core/text.h"
#include "platform/netware/netware_shell.h"

uint8_t accessRights = 15;

namespace {

// A request buffer: the length word is filled in when it is sent.
class Request {
public:
    // Bytes 0 and 1 are held free for the length, so the subfunction sits at index 2 and the
    // arguments follow it.
    explicit Request(uint8_t subfunction) : bytes{0, 0, subfunction} {}
    Request &byte(uint8_t b)
    {
        bytes.push_back(b);
        return *this;
    }
    // High byte first, unlike the length word, which netWareRequest stores low byte first: word(2)
    // appends 00 02.
    Request &word(uint16_t w) { return byte(static_cast<uint8_t>(w >> 8)).byte(static_cast<uint8_t>(w)); }
    // A length-prefixed text; a name longer than a length byte can say is cut.
    Request &text(const std::string &s)
    {
        size_t n = std::min<size_t>(s.size(), 255);
        byte(static_cast<uint8_t>(n));
        bytes.insert(bytes.end(), s.begin(), s.begin() + static_cast<long>(n));
        return *this;
    }
    std::vector<uint8_t> bytes;
};

constexpr size_t replyLength = 130;

// E3h: the reply area is zero-filled with room for a property segment and its two flag bytes.
bool netWareRequest(Request &request, std::vector<uint8_t> &reply)
{
    // The length leaves out its own two bytes: a subfunction and one argument byte make a buffer
    // of 4, so n is 2 and the buffer starts 02 00.
    size_t n = request.bytes.size() - 2;
    request.bytes[0] = static_cast<uint8_t>(n);
    request.bytes[1] = static_cast<uint8_t>(n >> 8);
    reply.assign(2 + replyLength, 0);
    // The reply opens with a length word too; 130 fits its low byte and the zero fill supplies the
    // high one. Data therefore starts at index 2.
    reply[0] = static_cast<uint8_t>(replyLength);
    return netWareShellRequest(request.bytes, reply) == 0;
}

uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::string zeroTerminated(const uint8_t *p, size_t max)
{
    size_t n = 0;
    while (n < max && p[n])
        ++n;
    return {reinterpret_cast<const char *>(p), n};
}

} // namespace

ConnectionInfo getConnectionInfo(uint8_t connection)
{
    Request r(0x16);
    r.byte(connection);
    std::vector<uint8_t> reply;
    if (!netWareRequest(r, reply))
        return {};
    char id[9];
    // A successful call gives eight digits, so detectNetWare can take an empty objectId as
    // failure.
    std::snprintf(id, sizeof id, "%08X", get32(&reply[2]));
    return {id, zeroTerminated(&reply[2 + 6], 48)};
}

uint32_t getBinderyObjectId(const std::string &groupName)
{
    Request r(0x35);
    r.word(2).text(groupName);
    std::vector<uint8_t> reply;
    return netWareRequest(r, reply) ? get32(&reply[2]) : 0;
}

bool readPropertyValue(const std::string &objectName, uint16_t objectType, const std::string &property,
                       uint8_t segment, uint8_t value[128])
{
    Request r(0x3D);
    r.word(objectType).text(objectName).byte(segment).text(property);
    std::vector<uint8_t> reply;
    if (!netWareRequest(r, reply))
        return false;
    std::memcpy(value, &reply[2], 128);
    return true;
}

bool isGroupMember(const std::string &login, const std::string &groupName)
{
    uint32_t gid = getBinderyObjectId(groupName);
    if (gid == 0)
        return false;
    uint8_t segment[128];
    // Segments are read from 1 until one fails. s is an int so that it can pass 255 and end the
    // loop; a uint8_t would wrap to 0.
    for (int s = 1; s <= 255 && readPropertyValue(login, 1, "GROUPS_I'M_IN", static_cast<uint8_t>(s), segment); ++s)
        for (int i = 0; i < 32; ++i) {
            uint32_t id = get32(segment + 4 * i);
            // A zero ID ends the entries of this segment only; the next segment is still asked
            // for.
            if (id == 0)
                break;
            if (id == gid)
                return true;
        }
    return false;
}

namespace {

// Only when the server knows one of the groups do they decide; each later one adds to the rights.
void computeAccessRights()
{
    static const char *const groups[] = {"NEWSREADERS", "NEWSPOSTERS", "NEWSMAILERS", "NEWSNOSUBS", "NEWSALL"};
    bool any = false;
    for (const char *g : groups)
        any = any || getBinderyObjectId(g) != 0;
    if (!any)
        return;
    // A user in none of the groups ends with 0. The order matters: NEWSNOSUBS clears bit 8 after
    // the groups that set it, and NEWSALL overrides everything. Readers, posters and no-subs
    // together give 9, then 11, then 3.
    uint8_t rights = 0;
    if (isGroupMember(loginName, "NEWSREADERS"))
        rights = 9;
    if (isGroupMember(loginName, "NEWSPOSTERS"))
        rights |= 11;
    if (isGroupMember(loginName, "NEWSMAILERS"))
        rights |= 13;
    if (isGroupMember(loginName, "NEWSNOSUBS"))
        rights = static_cast<uint8_t>((rights | 1) & ~8);
    if (isGroupMember(loginName, "NEWSALL"))
        rights = 15;
    accessRights = rights;
}

} // namespace

bool detectNetWare(std::string &mailDirectory)
{
    loginName.clear();
    binderyFullName.clear();
    mailDirectory.clear();
    accessRights = 15;
    std::string idText;
    if (uint8_t connection = getConnectionNumber()) {
        ConnectionInfo info = getConnectionInfo(connection);
        idText = info.objectId;
        loginName = cutText(info.name, 255);
    }
    if (idText.empty()) {
        loginName.clear();
        return false;
    }
    loginName = lowerCase(loginName);
    // Leading zeros are dropped for the directory name: "0000012C" becomes "12C".
    idText.erase(0, idText.find_first_not_of('0') == std::string::npos ? idText.size()
                                                                       : idText.find_first_not_of('0'));
    mailDirectory = netWareLocalPath(cutText("SYS:MAIL/" + idText + "/", 79));
    computeAccessRights();
    uint8_t identification[128];
    if (readPropertyValue(loginName, 1, "IDENTIFICATION", 1, identification))
        binderyFullName = zeroTerminated(identification, 128);
    return true;
}

std::string siteSettingsDirectory() { return netWareLocalPath("SYS:PUBLIC/"); }
