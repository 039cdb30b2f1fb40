#pragma once
// Which frame drivers are "loaded", as AUTOEXEC.BAT once said: NORVANE_PKTDRV lists them,
// separated by blanks or ';', each KIND[:DEVICE][,mac=02:..][@0xVECTOR]:
//   slirp            the embedded virtual network (class 1)
//   tap:NAME         a Linux TAP device (class 1)
//   tun:NAME         a Linux TUN device (class 6)
//   test             the unit tests' driver (class 1); test6 is the same in class 6
// The default is "slirp@0x60"; a driver without a vector takes 0x60 upwards.

#include <cstdint>
#include <string>

class FrameBackend;

// Installs each configured driver at its vector with the WINPKT signature. Drivers that cannot
// attach are not installed; their reasons are in `errors` (one per line). Loading twice does
// nothing.
void loadPacketDrivers(std::string &errors);
void loadPacketDrivers(const std::string &configuration, std::string &errors);
void unloadPacketDrivers();

// The driver installed at the vector by loadPacketDrivers, or null.
FrameBackend *loadedDriver(uint8_t vector);
// Whether that driver is the embedded virtual network.
bool isSlirpDriver(uint8_t vector);
