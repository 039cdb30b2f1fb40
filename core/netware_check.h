#pragma once
// Identification of the user on a NetWare network, through the shell's bindery calls.

#include <cstdint>
#include <string>

// What the user's NetWare groups allow (bit 0 every group, 2 posting, 4 mailing, 8 subscribing);
// 15 unless the server has one of the NEWS... groups. No command consults it yet.
extern uint8_t accessRights;

// Probes the NetWare shell. When it identifies the user it sets loginName (lower-cased),
// binderyFullName and accessRights, gives the user's NetWare mail directory ("SYS:MAIL/" + the
// object ID in hexadecimal + "/", as a path of this machine) in `mailDirectory` and gives true;
// otherwise both names are empty, the rights 15, and it gives false. Shows nothing either way.
bool detectNetWare(std::string &mailDirectory);

// The directory of the system-wide NEWS.PRM in NetWare mode: the volume's SYS:PUBLIC/, where files
// shared by every user live. Empty when there is no NetWare volume.
std::string siteSettingsDirectory();

// The shell calls, each empty, 0 or false on any failure.
struct ConnectionInfo {
    std::string objectId;  // 8 upper-case hexadecimal digits
    std::string name;
};
ConnectionInfo getConnectionInfo(uint8_t connection);
uint32_t getBinderyObjectId(const std::string &groupName);
bool readPropertyValue(const std::string &objectName, uint16_t objectType, const std::string &property,
                       uint8_t segment, uint8_t value[128]);
bool isGroupMember(const std::string &login, const std::string &groupName);
