/*
 * Builds raw Ethernet frames for the tests to inject and brings the stack up and down around a
 * test driver. open() puts a fresh TestBackend at vector 0x60, resets the stack's global state,
 * fills the packet pool and only then opens the driver. Tests inject frames into the backend,
 * pollAll() steps IP input over them, and logged() searches the lines the log hook has gathered.
 * Since pool, driver and settings are globals, close() has to undo them before the next open.
 */
#include "stack_fixture.h"

#include <algorithm>
#include <cstring>

// The header views point into f, so the payload is appended only after the last write through
// them: the insert may move the bytes. The total length counts the payload beforehand, and the
// checksum comes last because it covers the other header fields and the options.
Bytes ipFrame(const std::string &src, const std::string &dst, uint8_t protocol, const Bytes &payload, uint16_t id,
              uint16_t fragmentField, const Bytes &options)
{
    const size_t hl = 20 + options.size();
    Bytes f(14 + hl, 0);
    const EthernetHeader eth{std::span(f)};
    eth.setDestination(stackMac);
    eth.setSource(kernelMac);
    eth.setType(etherTypeIp);
    const Ipv4Header ip = Ipv4Header<>::fresh(eth.payload());
    ip.setHeaderLength(hl);
    ip.setTotalLength(static_cast<uint16_t>(hl + payload.size()));
    ip.setIdentification(id);
    ip.setFlagsAndOffset(fragmentField);
    ip.setTimeToLive(64);
    ip.setProtocol(protocol);
    ip.setSource(parseDotted(src));
    ip.setDestination(parseDotted(dst));
    std::copy(options.begin(), options.end(), f.begin() + 14 + 20);
    ip.setHeaderChecksum(inetChecksum(0, ip.header().data(), static_cast<uint32_t>(hl)));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

Bytes echoRequest(uint16_t dataLength, uint16_t ident, uint16_t seq)
{
    Bytes m(8 + dataLength, 0);
    const IcmpHeader icmp{std::span(m)};
    icmp.setType(icmpTypeEchoRequest);
    icmp.setIdentifier(ident);
    icmp.setSequence(seq);
    for (uint16_t i = 0; i < dataLength; ++i)
        icmp.payload()[i] = static_cast<uint8_t>(i);
    icmp.setChecksum(inetChecksum(0, m.data(), static_cast<uint32_t>(m.size())));
    return m;
}

Bytes arpFrame(uint16_t op, const uint8_t *sha, const std::string &spa, const uint8_t *tha, const std::string &tpa,
               const uint8_t *etherDst)
{
    // 42 is the 14-byte Ethernet header plus 28 bytes of ARP for Ethernet and IPv4.
    Bytes f(42, 0);
    const EthernetHeader eth{std::span(f)};
    eth.setDestination(etherDst ? std::span<const uint8_t, 6>(etherDst, 6) : broadcastHardware);
    eth.setSource(std::span<const uint8_t, 6>(sha, 6));
    eth.setType(etherTypeArp);
    const ArpHeader arp{eth.payload()};
    arp.setHardwareType(1);
    arp.setProtocolType(etherTypeIp);
    arp.setHardwareLength(6);
    arp.setProtocolLength(4);
    arp.setOperation(op);
    arp.setSenderHardware(std::span<const uint8_t, 6>(sha, 6));
    arp.setSenderProtocol(parseDotted(spa));
    arp.setTargetHardware(std::span<const uint8_t, 6>(tha, 6));
    arp.setTargetProtocol(parseDotted(tpa));
    return f;
}

void StackTest::open(uint8_t ifClass, uint32_t dosFree)
{
    // SetUp has already opened a stack, so a test that calls open() again gets the old one taken
    // down first. With no backend close() returns at once.
    close();
    log.clear();
    logHook = [this](const std::string &line) { log.push_back(line); };
    setDosMemoryFree(dosFree);
    backend = new TestBackend(ifClass);
    uint8_t code[32];
    installHandler(0x60, code, winpktEntry(code), backend);
    netSettings = NetworkSettings{};
    netConfig = NetworkConfig{};
    netConfig.localAddress = parseDotted("192.168.77.2");
    netConfig.netmask = parseDotted("255.255.255.0");
    netConfig.gateway = parseDotted("192.168.77.1");
    mtuInUse = 1500;
    ipIdentification = 0;
    arpCache.clear();
    resetReassembly();
    packetPool.fill(16, 1544);
    // The driver object outlives each test, so its counters start over here.
    packetDriver.framesReceived = packetDriver.framesDropped = packetDriver.bytesReceived = 0;
    packetDriver.framesSent = packetDriver.sendErrors = packetDriver.bytesSent = 0;
    packetDriver.ipQueue.refusals = packetDriver.arpQueue.refusals = 0;
    opened = packetDriver.openDriver();
}

void StackTest::close()
{
    if (!backend)
        return;
    resetReassembly();
    packetDriver.closeDriver();
    packetPool.release();
    // Clears the whole range from 0x60 to 0x7F, so handlers a test put at other vectors go too.
    for (unsigned v = 0x60; v <= 0x7F; ++v)
        removeHandler(static_cast<uint8_t>(v));
    delete backend;
    backend = nullptr;
    udpInputHook = nullptr;
    tcpInputHook = nullptr;
    settings.protocolLogOn = false;
    setRealModeCallbacksAvailable(16);
}

int StackTest::pollAll()
{
    int n = 0;
    while (ipInputStep())
        ++n;
    return n;
}

bool StackTest::logged(const std::string &line) const
{
    return std::find(log.begin(), log.end(), line) != log.end();
}
