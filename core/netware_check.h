#pragma once
// Identification of the user on a NetWare network.

#include <string>

// Probes the NetWare shell. When it identifies the user it sets loginName (lower-cased) and
// binderyFullName, gives the user's NetWare mail directory in `mailDirectory` and gives true;
// otherwise both names are empty and it gives false.
//
// Until the platform has a NetWare shell this never identifies anyone.
bool detectNetWare(std::string &mailDirectory);
