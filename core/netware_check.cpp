#include "core/netware_check.h"

#include "core/settings.h"

bool detectNetWare(std::string &mailDirectory)
{
    loginName.clear();
    binderyFullName.clear();
    mailDirectory.clear();
    return false;
}
