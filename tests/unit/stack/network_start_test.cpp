// The network start and stop around the configured frame drivers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings.h"
#include "net/driver/packet_driver.h"
#include "net/driver/packet_pool.h"
#include "net/hooks.h"
#include "net/ip/ip.h"
#include "net/network_config.h"
#include "net/network_start.h"
#include "platform/dos/dos_memory.h"
#include "platform/pktdrv/driver_config.h"
#include "platform/pktdrv/test_backend.h"

namespace {
// Starts the network through networkStart with drivers named in the NORVANE_PKTDRV variable, then
// checks what the start left in the global netConfig, packetDriver and packetPool. The variable
// and the settings have to be in place before the start. The parameterised fixture notes the free
// DOS memory beforehand and, after networkStop, compares it again, so failed starts are measured
// for leftovers like successful ones. Two further tests cover a RARP start that gets no address
// and the way settings replace the values of an earlier run.
struct StartCase {
    const char *drivers;
    const char *myip;
    bool started;
    const char *address;
};

class NetworkStart : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override
    {
        logHook = [this](const std::string &l) { log.push_back(l); };
        // The reset comes before the two assignments below, which it would otherwise wipe out.
        resetSettings();
        netSettings.netmask = parseDotted("255.255.255.0");
        netSettings.mtu = 576;
        // Measured with no driver open yet, so the comparison in TearDown covers whatever the
        // start allocates.
        dosBefore = dosMemoryFree();
    }
    void TearDown() override
    {
        // Runs after failed starts too, and before the checks, which describe the stopped state.
        networkStop();
        unsetenv("NORVANE_PKTDRV");
        EXPECT_EQ(dosMemoryFree(), dosBefore) << "the stop gave back every DOS block";
        EXPECT_EQ(packetPool.total(), 0u);
        EXPECT_EQ(loadedDriver(0x60), nullptr);
        // The test body stored the result of the start here, so after a successful case it is the
        // stop that must have cleared it.
        EXPECT_FALSE(networkUp);
    }
    std::vector<std::string> log;
    uint32_t dosBefore = 0;
};
} // namespace

TEST_P(NetworkStart, OpensTheConfiguredDriverAndTakesADottedAddress)
{
    const StartCase &c = GetParam();
    // The last argument overwrites a value already present in the environment.
    setenv("NORVANE_PKTDRV", c.drivers, 1);
    networkUp = networkStart(c.myip);
    EXPECT_EQ(networkUp, c.started);
    EXPECT_EQ(dottedText(netConfig.localAddress), c.address);
    if (c.started) {
        EXPECT_EQ(packetPool.total(), 16u);
        // The value SetUp put into the settings, carried over by the start.
        EXPECT_EQ(mtuInUse, 576);
        EXPECT_NE(packetDriver.vector, 0);
    } else {
        EXPECT_EQ(log.back(), "Error - Unable to locate WINPKT or PKTDRV virtual packet driver");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkStart,
    ::testing::Values(StartCase{"test@0x60", "192.168.77.2", true, "192.168.77.2"},
                      StartCase{"test6@0x7f", "10.1.2.3", true, "10.1.2.3"},
                      StartCase{"tap:nvlab-no-such-device@0x60", "192.168.77.2", false, "0.0.0.0"},
                      StartCase{"bogus", "192.168.77.2", false, "0.0.0.0"}));

// The start has to undo its own work here: the vector is already 0 before the test calls
// networkStop, and that later call must cope with a stopped network.
TEST(NetworkStartRarp, NoAnswerStopsTheNetworkWithTheLogLine)
{
    std::vector<std::string> log;
    logHook = [&log](const std::string &l) { log.push_back(l); };
    resetSettings();
    setenv("NORVANE_PKTDRV", "test6", 1);  // SLIP: RARP cannot run at all
    EXPECT_FALSE(networkStart("RARP"));
    EXPECT_EQ(log.back(), "No RARP server - please set IP address");
    EXPECT_EQ(packetDriver.vector, 0) << "stopped again";
    networkStop();
    unsetenv("NORVANE_PKTDRV");
}

// The server keys are the first entries of the server tables and the current servers. Each start
// begins from the settings alone: an address, a server or a count an earlier start left behind is
// gone, and nothing the start settles is written back into the settings.
TEST(NetworkStartConfig, ServerKeysAreTheFirstTableEntries)
{
    std::vector<std::string> log;
    logHook = [&log](const std::string &l) { log.push_back(l); };
    resetSettings();
    applySettingLine("dns-host=10.0.2.3");
    applySettingLine("time-host=10.0.2.4");
    applySettingLine("netmask=255.255.0.0");
    applySettingLine("mygateway=10.0.2.2");
    netConfig.localAddress = makeAddress(10, 9, 9, 9);
    netConfig.nameServers[1] = makeAddress(10, 9, 9, 8);
    netConfig.ipChecksumErrors = 3;
    setenv("NORVANE_PKTDRV", "test@0x60", 1);
    ASSERT_TRUE(networkStart("10.9.9.7"));
    EXPECT_EQ(netConfig.nameServers[0], makeAddress(10, 0, 2, 3));
    EXPECT_EQ(netConfig.nameServer, makeAddress(10, 0, 2, 3));
    EXPECT_EQ(netConfig.timeServers[0], makeAddress(10, 0, 2, 4));
    EXPECT_EQ(netConfig.timeServer, makeAddress(10, 0, 2, 4));
    EXPECT_EQ(netConfig.netmask, makeAddress(255, 255, 0, 0));
    EXPECT_EQ(netConfig.gateway, makeAddress(10, 0, 2, 2));
    EXPECT_EQ(netConfig.localAddress, makeAddress(10, 9, 9, 7));
    EXPECT_EQ(netConfig.nameServers[1], 0u);
    EXPECT_EQ(netConfig.ipChecksumErrors, 0u);

    networkStop();
    // Planted after the stop to show that settingValueText reads the settings: "myip" still gives
    // the reset value "bootp", not 10.0.2.15.
    netConfig.localAddress = makeAddress(10, 0, 2, 15);
    EXPECT_EQ(settingValueText("myip"), "bootp");
    EXPECT_EQ(settingValueText("dns-host"), "10.0.2.3");
    unsetenv("NORVANE_PKTDRV");
    // Keeps the keys applied above from reaching later tests.
    resetSettings();
}
