#include "core/netware_check.h"

#include "core/settings.h"

namespace {
NetWareProbe &probe()
{
    static NetWareProbe p;
    return p;
}
} // namespace

void setNetWareProbe(NetWareProbe p) { probe() = std::move(p); }

bool detectNetWare(std::string &mailDirectory)
{
    loginName.clear();
    binderyFullName.clear();
    mailDirectory.clear();
    if (probe() && probe()(mailDirectory))
        return true;
    loginName.clear();
    binderyFullName.clear();
    mailDirectory.clear();
    return false;
}
