#include "stack_fixture.h"

#include <algorithm>
#include <cstring>

Bytes ipFrame(const std::string &src, const std::string &dst, uint8_t protocol, const Bytes &payload, uint16_t id,
              uint16_t fragmentField, const Bytes &options)
{
    Bytes f(14, 0);
    std::memcpy(f.data(), stackMac, 6);
    std::memcpy(f.data() + 6, kernelMac, 6);
    f[12] = 0x08;
    f[13] = 0x00;
    const size_t hl = 20 + options.size();
    Bytes ip(hl, 0);
    ip[0] = static_cast<uint8_t>(0x40 | (hl / 4));
    put16(&ip[2], static_cast<uint16_t>(hl + payload.size()));
    put16(&ip[4], id);
    put16(&ip[6], fragmentField);
    ip[8] = 64;
    ip[9] = protocol;
    putAddress(&ip[12], parseDotted(src));
    putAddress(&ip[16], parseDotted(dst));
    std::copy(options.begin(), options.end(), ip.begin() + 20);
    put16(&ip[10], inetChecksum(0, ip.data(), static_cast<uint32_t>(hl)));
    f.insert(f.end(), ip.begin(), ip.end());
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

Bytes echoRequest(uint16_t dataLength, uint16_t ident, uint16_t seq)
{
    Bytes m(8 + dataLength, 0);
    m[0] = 8;
    put16(&m[4], ident);
    put16(&m[6], seq);
    for (uint16_t i = 0; i < dataLength; ++i)
        m[8 + i] = static_cast<uint8_t>(i);
    put16(&m[2], inetChecksum(0, m.data(), static_cast<uint32_t>(m.size())));
    return m;
}

Bytes arpFrame(uint16_t op, const uint8_t *sha, const std::string &spa, const uint8_t *tha, const std::string &tpa,
               const uint8_t *etherDst)
{
    Bytes f(42, 0);
    if (etherDst)
        std::memcpy(f.data(), etherDst, 6);
    else
        std::memset(f.data(), 0xFF, 6);
    std::memcpy(f.data() + 6, sha, 6);
    put16(&f[12], 0x0806);
    put16(&f[14], 1);
    put16(&f[16], 0x0800);
    f[18] = 6;
    f[19] = 4;
    put16(&f[20], op);
    std::memcpy(&f[22], sha, 6);
    putAddress(&f[28], parseDotted(spa));
    std::memcpy(&f[32], tha, 6);
    putAddress(&f[38], parseDotted(tpa));
    return f;
}

uint16_t be16(const Bytes &b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

void StackTest::open(uint8_t ifClass, uint32_t dosFree)
{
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
    arpCache.clear();
    resetReassembly();
    packetPool.fill(16, 1544);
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
