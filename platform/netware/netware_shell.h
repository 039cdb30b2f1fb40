#pragma once
// The NetWare shell of this machine, answered from the OS user database. There is a shell only
// when the platform configuration names the directory that is the SYS: volume
// (NORVANE_NETWARE_SYS=DIR); then the connection is the user the process runs as.
//
// The bindery: a user object (type 1) per passwd entry, its object ID the uid; a group object
// (type 2) per group entry, its object ID the gid with the top bit set (so that no group has the
// ID 0, which ends a list, and no group's ID is a user's). Properties: IDENTIFICATION of a user is
// the full name from GECOS; GROUPS_I'M_IN the IDs of the user's groups. Object names are matched
// as given and then lower-cased, as user and group names are usually written on this system.
//
// Requests and replies are the shell's buffers: a 16-bit little-endian length of what follows,
// then (in a request) the subfunction and its fields; numbers inside are high byte first, texts
// length-prefixed.

#include <cstdint>
#include <span>
#include <string>

class UserDatabase;

// AH = DCh: the connection number, 0 when there is no shell.
uint8_t getConnectionNumber();
// AH = E3h: gives the completion code, 0 for success. Subfunctions 16h (connection information),
// 35h (bindery object ID) and 3Dh (read property value).
uint8_t netWareShellRequest(std::span<const uint8_t> request, std::span<uint8_t> reply);

// A path on a volume ("SYS:MAIL/1A2F3/") as a path of this machine; empty when the volume is not
// configured.
std::string netWareLocalPath(const std::string &volumePath);

// Tests: a user database and a SYS: directory of their own in place of the configured ones
// (null and empty restore those). The database must outlive its use.
void useBindery(const UserDatabase *users, const std::string &sysDirectory);

// Completion codes.
constexpr uint8_t nwNoSuchSegment = 0xEC;
constexpr uint8_t nwNoSuchProperty = 0xFB;
constexpr uint8_t nwNoSuchObject = 0xFC;
constexpr uint8_t nwBadRequest = 0xFF;
