#pragma once

// Socket address helpers of the runtime.

#include <cstdint>
#include <netinet/in.h>

// Fills address with the IPv4 address of a dotted text ("127.0.0.1") and the
// port (stored in network byte order). The record is zeroed first. False when
// text or address is null or the text is not a dotted IPv4 address.
bool ZonSocket_MakeIPv4Address(const char* text, uint16_t port, sockaddr_in* address);
