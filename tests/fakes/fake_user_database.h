#pragma once
// A user database of the test's own for the bindery: users, groups and memberships in tables, and
// a count of the lookups, which tells whether the shell was asked at all.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/netware/netware_shell.h"
#include "platform/netware/user_database.h"

class FakeUserDatabase : public UserDatabase {
public:
    std::vector<UserRecord> users;
    std::vector<GroupRecord> groups;
    std::map<std::string, std::vector<uint32_t>> memberships;  // user name -> gids
    std::string current;                                         // empty: nobody logged in
    mutable int lookups = 0;

    std::optional<UserRecord> currentUser() const override
    {
        ++lookups;
        return find(current);
    }
    std::optional<UserRecord> userNamed(const std::string &name) const override
    {
        ++lookups;
        return find(name);
    }
    std::optional<GroupRecord> groupNamed(const std::string &name) const override
    {
        ++lookups;
        for (const GroupRecord &g : groups)
            if (g.name == name)
                return g;
        return std::nullopt;
    }
    std::vector<uint32_t> groupsOf(const UserRecord &user) const override
    {
        ++lookups;
        auto it = memberships.find(user.name);
        return it == memberships.end() ? std::vector<uint32_t>{user.gid} : it->second;
    }

private:
    std::optional<UserRecord> find(const std::string &name) const
    {
        for (const UserRecord &u : users)
            if (!name.empty() && u.name == name)
                return u;
        return std::nullopt;
    }
};

// Installs the fake with a SYS: directory for the scope of a test.
class BinderyScope {
public:
    BinderyScope(const UserDatabase &db, const std::string &sys) { useBindery(&db, sys); }
    ~BinderyScope() { useBindery(nullptr, {}); }
    BinderyScope(const BinderyScope &) = delete;
    BinderyScope &operator=(const BinderyScope &) = delete;
};
