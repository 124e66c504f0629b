#pragma once

// A WebSocket controller on a bare blocking socket, of the benchmarks' own
// making, so that the control server and a bare server meet exactly the same
// client code: the handshake, masked text frames out, frames in. A text
// frame is built in one reused buffer and a frame read into the caller's,
// so that the client itself holds nothing from one request to the next.
// One thread sends and reads (or one sends raw bytes while another reads);
// shutdown may come from another.

#include <cstddef>
#include <string>

class BlockingClient
{
public:
    // Connects to 127.0.0.1 at the port and completes the handshake;
    // receiveBuffer > 0 sets the socket's receive buffer first.
    explicit BlockingClient(int port, int receiveBuffer = 0);
    ~BlockingClient();
    BlockingClient(const BlockingClient&) = delete;
    BlockingClient& operator=(const BlockingClient&) = delete;

    bool isOpen() const { return mOpen; }
    // Ends a blocking read on another thread.
    void shutdown();

    // False when the connection ended before every byte was sent.
    bool sendRaw(const std::string& bytes) { return writeAll(bytes.data(), bytes.size()); }
    // One masked text frame (payloads below 64 KiB).
    void sendText(const std::string& text);
    // The payload of the next frame; false at the end of the connection.
    bool readFrame(std::string& payload);

private:
    bool writeAll(const char* data, size_t size);
    bool readAll(void* buffer, size_t size);

    int mFd = -1;
    bool mOpen = false;
    std::string mFrame;
};
