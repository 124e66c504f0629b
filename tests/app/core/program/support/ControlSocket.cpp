/*
 * Builds the raw bytes a WebSocket client sends, so tests can write them straight to the program's
 * control socket.
 */
#include "ControlSocket.h"

namespace programtest
{

const QByteArray kUpgradeRequest = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

QByteArray TextFrame(const QByteArray& text)
{
    QByteArray frame;
    frame.append(static_cast<char>(0x81));
    // Mask bit plus a 7-bit length: a 5-byte text gives 0x85.
    frame.append(static_cast<char>(0x80 | text.size()));
    const char mask[4] = {0x21, 0x43, 0x65, 0x07};
    frame.append(mask, 4);
    for (int i = 0; i < text.size(); ++i)
        frame.append(static_cast<char>(text[i] ^ mask[i % 4]));
    return frame;
}

} // namespace programtest
