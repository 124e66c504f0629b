/*
 * Checks that ZonSocket_MakeIPv4Address fills every field of a sockaddr_in from a dotted-quad text
 * and a port. Other texts and null arguments are refused.
 */
#include "ZonSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>

namespace
{

TEST(ZonSocketTest, MakeIPv4AddressFillsFamilyPortAndAddress)
{
    sockaddr_in address;
    // Filling with 0xAB makes any field the call leaves unset visible.
    std::memset(&address, 0xAB, sizeof address);
    ASSERT_TRUE(ZonSocket_MakeIPv4Address("127.0.0.1", 514, &address));
    EXPECT_EQ(address.sin_family, AF_INET);
    const unsigned char* port = reinterpret_cast<const unsigned char*>(&address.sin_port);
    // 514 is 0x0202, so each byte of the port field is 0x02.
    EXPECT_EQ(port[0], 0x02);
    EXPECT_EQ(port[1], 0x02);
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    for (unsigned char byte : address.sin_zero)
        EXPECT_EQ(byte, 0);
}

TEST(ZonSocketTest, MakeIPv4AddressRefusesOtherTexts)
{
    sockaddr_in address;
    for (const char* text : {"256.1.1.1", "1.2.3", "localhost", "::1", "", " 1.2.3.4", "1.2.3.4x"})
        EXPECT_FALSE(ZonSocket_MakeIPv4Address(text, 514, &address)) << text;
    EXPECT_FALSE(ZonSocket_MakeIPv4Address(nullptr, 514, &address));
    EXPECT_FALSE(ZonSocket_MakeIPv4Address("127.0.0.1", 514, nullptr));
}

} // namespace
