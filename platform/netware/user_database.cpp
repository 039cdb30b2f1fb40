/*
 * Looks up users and groups with the reentrant C library calls and copies the answers into records
 * that own their strings. The calls write into a buffer supplied here, which grows when an entry
 * does not fit. A missing entry and a failed lookup both come back as nullopt.
 */
#include "platform/netware/user_database.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

std::optional<UserRecord> fromPasswd(bool byName, const std::string &name, uid_t uid)
{
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
    for (;;) {
        passwd pw{}, *found = nullptr;
        int e = byName ? ::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found)
                       : ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
        // ERANGE means the entry did not fit. From 16384 bytes the buffer doubles at most six
        // times, to 1 MiB; ERANGE at that size gives nullopt, so the loop ends.
        if (e == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (e != 0 || !found)
            return std::nullopt;
        // The passwd strings point into buf, which dies on return, so they must be copied here.
        return UserRecord{pw.pw_name ? pw.pw_name : "", static_cast<uint32_t>(pw.pw_uid),
                          static_cast<uint32_t>(pw.pw_gid), pw.pw_gecos ? pw.pw_gecos : ""};
    }
}

} // namespace

std::optional<UserRecord> OsUserDatabase::currentUser() const { return fromPasswd(false, {}, ::getuid()); }

std::optional<UserRecord> OsUserDatabase::userNamed(const std::string &name) const
{
    return fromPasswd(true, name, 0);
}

std::optional<GroupRecord> OsUserDatabase::groupNamed(const std::string &name) const
{
    long hint = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
    for (;;) {
        group gr{}, *found = nullptr;
        int e = ::getgrnam_r(name.c_str(), &gr, buf.data(), buf.size(), &found);
        if (e == ERANGE && buf.size() < (1u << 22)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (e != 0 || !found)
            return std::nullopt;
        return GroupRecord{gr.gr_name ? gr.gr_name : "", static_cast<uint32_t>(gr.gr_gid)};
    }
}

std::vector<uint32_t> OsUserDatabase::groupsOf(const UserRecord &user) const
{
    std::vector<gid_t> ids(32);
    for (;;) {
        int n = static_cast<int>(ids.size());
        if (::getgrouplist(user.name.c_str(), static_cast<gid_t>(user.gid), ids.data(), &n) >= 0) {
            ids.resize(static_cast<size_t>(n));
            break;
        }
        // A failed call leaves the needed count in n: for 40 groups it becomes 40 and the second
        // call fits. If no more room is asked for, or over 65536 entries, only the primary group
        // is returned.
        if (n <= static_cast<int>(ids.size()) || n > 65536)
            return {user.gid};
        ids.resize(static_cast<size_t>(n));
    }
    return {ids.begin(), ids.end()};
}

// Without a comma, find gives npos and the whole string is returned.
std::string gecosFullName(const std::string &gecos) { return gecos.substr(0, gecos.find(',')); }
