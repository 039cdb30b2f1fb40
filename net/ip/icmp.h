#pragma once
// ICMP: echo requests are answered in their own buffer; nothing else is handled.

#include "net/driver/packet_buffer.h"

bool icmpEchoReply(PacketBuffer *request);
