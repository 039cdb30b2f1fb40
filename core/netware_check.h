#pragma once
// Identification of the user on a NetWare network.

#include <functional>
#include <string>

// Probes the NetWare shell. When it identifies the user it sets loginName (lower-cased) and
// binderyFullName, gives the user's NetWare mail directory in `mailDirectory` and gives true;
// otherwise both names are empty and it gives false.
//
// Until the platform has a NetWare shell nobody is identified unless a probe is installed.
bool detectNetWare(std::string &mailDirectory);

// Stands in for the shell (tests, a bindery of our own): the probe fills loginName,
// binderyFullName and the mail directory and tells whether the user was identified. An empty
// function removes it.
using NetWareProbe = std::function<bool(std::string &mailDirectory)>;
void setNetWareProbe(NetWareProbe probe);
