/*
 * Assigns a freshly built record as a whole, so addresses and error counts from an earlier start
 * disappear.
 */
#include "net/network_config.h"

#include "core/settings.h"

NetworkConfig netConfig;

void resetNetworkConfig()
{
    NetworkConfig fresh;
    fresh.netmask = netSettings.netmask;
    fresh.gateway = netSettings.gateway;
    fresh.nameServers[0] = fresh.nameServer = netSettings.nameServer;
    fresh.timeServers[0] = fresh.timeServer = netSettings.timeServer;
    netConfig = fresh;
}
