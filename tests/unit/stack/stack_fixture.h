#pragma once
// A stack opened on the test frame driver at vector 0x60, with the log captured.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/settings.h"
#include "net/driver/packet_driver.h"
#include "net/driver/packet_pool.h"
#include "net/hooks.h"
#include "net/ip/checksum.h"
#include "net/ip/ip.h"
#include "net/ip/ip_reassembly.h"
#include "net/link/arp.h"
#include "net/network_config.h"
#include "net/wire/arp_header.h"
#include "net/wire/ethernet_header.h"
#include "net/wire/icmp_header.h"
#include "net/wire/ipv4_header.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/interrupt_table.h"
#include "platform/pktdrv/test_backend.h"
#include "platform/win/base/tick_count.h"

using Bytes = std::vector<uint8_t>;

// A copy of the bytes a view hands out.
inline Bytes bytesOf(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

inline const uint8_t kernelMac[6] = {0x02, 0x00, 0x00, 0x77, 0x00, 0x01};
inline const uint8_t stackMac[6] = {0x02, 0x00, 0x00, 0x77, 0x00, 0x02};

// Ethernet header + IPv4 header (with options) + payload, checksummed.
Bytes ipFrame(const std::string &src, const std::string &dst, uint8_t protocol, const Bytes &payload,
              uint16_t id = 1, uint16_t fragmentField = 0, const Bytes &options = {});
// An ICMP echo request with `dataLength` data bytes (pattern i & 0xFF), checksummed.
Bytes echoRequest(uint16_t dataLength, uint16_t ident = 7, uint16_t seq = 1);
Bytes arpFrame(uint16_t op, const uint8_t *sha, const std::string &spa, const uint8_t *tha, const std::string &tpa,
               const uint8_t *etherDst = nullptr);

class StackTest : public ::testing::Test {
protected:
    void SetUp() override { open(1); }
    void TearDown() override { close(); }

    void open(uint8_t ifClass, uint32_t dosFree = 400 * 1024);
    void close();
    // Runs IP input steps until none is waiting; gives how many were taken.
    int pollAll();
    bool logged(const std::string &line) const;

    TestBackend *backend = nullptr;
    std::vector<std::string> log;
    bool opened = false;
};

// A clock the tests step by hand.
struct ManualClock {
    uint32_t now = 1000;
    ManualClock() { setTickSource([this] { return now; }); }
    ~ManualClock() { setTickSource({}); }
};
