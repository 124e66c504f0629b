/*
 * Builds a zeroed IPv4 socket address from dotted text and a host-order port; inet_pton returns 1
 * only for valid text.
 */
#include "ZonSocket.h"

#include <arpa/inet.h>
#include <cstring>

bool ZonSocket_MakeIPv4Address(const char* text, uint16_t port, sockaddr_in* address)
{
    if (text == nullptr || address == nullptr)
        return false;
    std::memset(address, 0, sizeof(*address));
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    return inet_pton(AF_INET, text, &address->sin_addr) == 1;
}
