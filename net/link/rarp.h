#pragma once
// RARP: the local IP address from a RARP server (Ethernet only). Waits up to 10 seconds.

#include "core/text.h"

constexpr uint32_t rarpWaitMs = 10000;

bool rarpRequest(IpAddress &localAddress);
