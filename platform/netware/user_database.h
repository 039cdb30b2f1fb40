#pragma once
// The OS user database as the bindery sees it: users with their GECOS full name and groups.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct UserRecord {
    std::string name;
    uint32_t uid = 0;
    uint32_t gid = 0;    // the primary group
    std::string gecos;   // the whole GECOS field
};

struct GroupRecord {
    std::string name;
    uint32_t gid = 0;
};

class UserDatabase {
public:
    virtual ~UserDatabase() = default;
    // The user the process runs as.
    virtual std::optional<UserRecord> currentUser() const = 0;
    virtual std::optional<UserRecord> userNamed(const std::string &name) const = 0;
    virtual std::optional<GroupRecord> groupNamed(const std::string &name) const = 0;
    // Every group the user is in, the primary one among them.
    virtual std::vector<uint32_t> groupsOf(const UserRecord &user) const = 0;
};

// passwd and group through the C library (files, or whatever the name service is set up with).
class OsUserDatabase : public UserDatabase {
public:
    std::optional<UserRecord> currentUser() const override;
    std::optional<UserRecord> userNamed(const std::string &name) const override;
    std::optional<GroupRecord> groupNamed(const std::string &name) const override;
    std::vector<uint32_t> groupsOf(const UserRecord &user) const override;
};

// The full name in a GECOS field: its first comma-separated part.
std::string gecosFullName(const std::string &gecos);
