#!/usr/bin/python3
"""A controller against the control server's transport, over real loopback
sockets: handshakes, malformed frames, many clients, a client that stops
reading, a client that pings without reading, a flood of texts, and connect
cycles.

Runs with Debian's /usr/bin/python3 and its python3-websockets; handshakes
and the misbehaving clients are written by hand on bare sockets. The test
program (WebsocketControllerPeer) is the transport with a test subclass that
echoes texts and obeys a few "!" commands. Every wait ends on progress; the
time limits only bound a wait that would never end.

    transport_controller.py <peer program> <case>
"""

import asyncio
import json
import os
import socket
import struct
import subprocess
import sys

import websockets

WAIT = 60.0
MIB = 1024 * 1024
KEY_HEADERS = (b"Upgrade: websocket\r\nConnection: Upgrade\r\n"
               b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")


class Peer:
    """The test program; it listens once it has printed its port."""

    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        if not line.startswith("PORT "):
            self.process.kill()
            raise AssertionError("the test program did not start: %r" % line)
        self.port = int(line.split()[1])

    def stats(self):
        """The program's counters, asked on its standard input: the answer
        comes on its standard output and reaches no client."""
        self.process.stdin.write(b"\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline().decode()
        return json.loads(line)["stats"]

    def finish(self):
        """Closes its input (it stops the server and ends); its exit code."""
        self.process.stdin.close()
        return self.process.wait(timeout=WAIT)


def frame(opcode, payload=b"", fin=True, length=None, rsv=0, mask=True):
    """A client frame; `length` announces another length than the payload's."""
    size = len(payload) if length is None else length
    head = bytes([(0x80 if fin else 0) | (rsv << 4) | opcode])
    bit = 0x80 if mask else 0
    if size < 126:
        head += bytes([bit | size])
    elif size < 65536:
        head += bytes([bit | 126]) + struct.pack(">H", size)
    else:
        head += bytes([bit | 127]) + struct.pack(">Q", size)
    if not mask:
        return head + payload
    key = b"\x5a\x3c\x96\x0f"
    if not payload:
        return head + key
    mask = (key * (len(payload) // 4 + 1))[:len(payload)]
    masked = int.from_bytes(payload, "big") ^ int.from_bytes(mask, "big")
    return head + key + masked.to_bytes(len(payload), "big")


def upgrade(port, headers=b"", version=b"13"):
    return (b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port + KEY_HEADERS +
            b"Sec-WebSocket-Version: " + version + b"\r\n" + headers + b"\r\n")


class Raw:
    """A bare connection, read through asyncio."""

    def __init__(self, reader, writer):
        self.reader = reader
        self.writer = writer

    @classmethod
    async def open(cls, port, first=b""):
        reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), WAIT)
        raw = cls(reader, writer)
        if first:
            await raw.send(first)
        return raw

    async def send(self, data):
        try:
            self.writer.write(data)
            await asyncio.wait_for(self.writer.drain(), WAIT)
        except (ConnectionError, BrokenPipeError):
            pass  # the server may close first; what it did is read later

    async def head(self):
        """The handshake response up to its blank line; b"" when it ended."""
        try:
            return await asyncio.wait_for(self.reader.readuntil(b"\r\n\r\n"), WAIT)
        except (asyncio.IncompleteReadError, ConnectionError):
            return b""

    async def read_frame(self):
        """(opcode, payload) of the next server frame, None at the end."""
        try:
            first = await asyncio.wait_for(self.reader.readexactly(2), WAIT)
            size = first[1] & 0x7F
            if size == 126:
                size = struct.unpack(">H", await self.reader.readexactly(2))[0]
            elif size == 127:
                size = struct.unpack(">Q", await self.reader.readexactly(8))[0]
            return first[0] & 0x0F, await asyncio.wait_for(self.reader.readexactly(size), WAIT)
        except (asyncio.IncompleteReadError, ConnectionError):
            return None

    async def text(self):
        """The payload of the next text frame; None at the end."""
        while True:
            got = await self.read_frame()
            if got is None:
                return None
            if got[0] == 1:
                return got[1]

    async def ends_without_text(self):
        """True when the server ends the connection and sent no text."""
        while True:
            got = await self.read_frame()
            if got is None:
                return True
            if got[0] != 8:  # only a close frame may come first
                return False

    def close(self):
        self.writer.close()


class Client:
    """A controller made with the websockets library; it keeps every text."""

    def __init__(self):
        self.texts = []
        self.changed = asyncio.Event()
        self.ws = None
        self.task = None

    async def open(self, port):
        self.ws = await asyncio.wait_for(
            websockets.connect("ws://127.0.0.1:%d" % port, max_size=None, compression=None,
                               ping_interval=None, close_timeout=WAIT), WAIT)
        self.task = asyncio.ensure_future(self._read())
        return self

    async def _read(self):
        try:
            async for message in self.ws:
                self.texts.append(message)
                self.changed.set()
        except websockets.ConnectionClosed:
            pass
        self.changed.set()

    async def until(self, done, what):
        while not done():
            self.changed.clear()
            if self.ws.closed and self.task.done():
                raise AssertionError("connection closed while waiting for " + what)
            try:
                await asyncio.wait_for(self.changed.wait(), WAIT)
            except asyncio.TimeoutError:
                raise AssertionError("nothing came while waiting for " + what)

    async def echo(self, text):
        """Sends the text and waits for it to come back."""
        start = len(self.texts)
        await self.ws.send(text)
        await self.until(lambda: text in self.texts[start:], "the echo of " + text[:40])

    async def stats(self):
        start = len(self.texts)
        await self.ws.send("!stats")
        await self.until(lambda: any(t.startswith('{"stats"') for t in self.texts[start:]), "stats")
        return json.loads(next(t for t in self.texts[start:] if t.startswith('{"stats"')))["stats"]

    async def stats_when(self, done, what):
        """Asks for the counters until they show `done` (the server works on
        closed connections while this client asks)."""
        for _ in range(2000):
            stats = await self.stats()
            if done(stats):
                return stats
            await asyncio.sleep(0.005)
        raise AssertionError("the counters never showed " + what + ": %r" % stats)

    async def close(self):
        await self.ws.close()
        await asyncio.wait_for(self.task, WAIT)


def check_heap(stats, baseline, slack, what):
    if stats["heap"] < 0 or baseline["heap"] < 0:
        print("%s: heap not measured with this allocator" % what)
        return
    grown = stats["heap"] - baseline["heap"]
    print("%s: heap %d bytes, %+d against the baseline" % (what, stats["heap"], grown))
    assert grown < slack, "%s: the heap grew by %d bytes" % (what, grown)


# --- handshakes -------------------------------------------------------------

ORIGINS = [
    # (what, Origin header line or None, accepted)
    ("no Origin (a native program)", None, True),
    ('"file://" (a page opened from a file)', b"file://", True),
    ("an empty Origin", b"", True),
    ('"null"', b"null", False),
    ('"http://localhost"', b"http://localhost", False),
    ('"FILE://"', b"FILE://", False),
    ('"file:///x"', b"file:///x", False),
    ('"file://evil.example"', b"file://evil.example", False),
    ('"http://127.0.0.1"', b"http://127.0.0.1", False),
]


async def case_handshakes(peer):
    control = await Client().open(peer.port)
    accepted = 0
    for what, origin, expected in ORIGINS:
        headers = b"" if origin is None else b"Origin: " + origin + b"\r\n"
        text = ("hello from " + what).encode()
        # The text comes in the same write as the handshake: a refused client
        # must not get it through before it is cut off.
        raw = await Raw.open(peer.port, upgrade(peer.port, headers) + frame(1, text))
        head = await raw.head()
        if expected:
            accepted += 1
            assert head.startswith(b"HTTP/1.1 101 "), (what, head)
            assert b"\r\nServer: MX-WebsocketServer\r\n" in head, (what, head)
            assert await raw.text() == text, what
        else:
            # Qt upgrades before the origin is looked at; the abort that
            # follows may come before the response has left (a reset
            # instead of "101", then a bare close).
            assert head == b"" or head.startswith(b"HTTP/1.1 101 "), (what, head)
            assert head == b"" or await raw.ends_without_text(), what
        raw.close()
        print("handshake with %s: %s" % (what, "accepted" if expected else "aborted"))
    stats = await control.stats()
    assert stats["received"] == accepted, stats
    await control.close()


# --- malformed input --------------------------------------------------------

# Each case returns how many texts the server is to hand on (0 or 1).

async def expect_end(port, data, what):
    raw = await Raw.open(port, upgrade(port) + data)
    # A server that closes while bytes of ours are unread resets the
    # connection, which can take its handshake response with it.
    head = await raw.head()
    assert head == b"" or head.startswith(b"HTTP/1.1 101"), (what, head)
    assert await raw.ends_without_text(), what
    raw.close()
    return 0


async def expect_text(port, data, answer, what):
    raw = await Raw.open(port, upgrade(port) + data)
    assert (await raw.head()).startswith(b"HTTP/1.1 101"), what
    got = await raw.text()
    assert got == answer, (what, got[:80] if got else got)
    raw.close()
    return 1


async def m_truncated(port):
    raw = await Raw.open(port, upgrade(port) + frame(1, b"x" * 100)[:16])
    await raw.head()
    raw.close()
    return 0


async def m_invalid_utf8(port):
    return await expect_end(port, frame(1, b"\xff\xfe\xfd"), "invalid UTF-8")


async def m_overlong_utf8(port):
    return await expect_end(port, frame(1, b"\xc0\xaf"), "overlong UTF-8")


async def m_surrogate_utf8(port):
    return await expect_end(port, frame(1, b"\xed\xa0\x80"), "a surrogate in UTF-8")


async def m_utf8_split_badly(port):
    return await expect_end(port, frame(1, b"ab\xe2\x82", fin=False) + frame(0, b"\x28"), "invalid UTF-8 across frames")


async def m_binary(port):
    # Ignored; the text after it is served.
    return await expect_text(port, frame(2, b'{"jsonrpc":"2.0"}') + frame(1, b"after binary"), b"after binary", "binary")


async def m_16mib(port):
    return await expect_end(port, frame(1, b"y" * 65536, length=16 * MIB), "a 16 MiB frame")


async def m_2_64(port):
    return await expect_end(port, frame(1, b"", length=2 ** 64 - 1), "a 2^64 - 1 length")


async def m_2_63(port):
    return await expect_end(port, frame(1, b"", length=2 ** 63), "a 2^63 length")


async def m_one_mib_and_one(port):
    return await expect_end(port, frame(1, b"z" * (MIB + 1)), "1 MiB and one byte")


async def m_three_byte_text(port):
    # 1.2 MiB of UTF-8 in two frames, each below 1 MiB, 400 Ki characters.
    half = ("\u20ac" * (200 * 1024)).encode()
    return await expect_end(port, frame(1, half, fin=False) + frame(0, half), "1.2 MiB of three-byte characters")


async def m_reserved_opcode(port):
    return await expect_end(port, frame(3, b"x"), "a reserved opcode")


async def m_reserved_bits(port):
    return await expect_end(port, frame(1, b"x", rsv=4), "a reserved bit")


async def m_lone_continuation(port):
    return await expect_end(port, frame(0, b"x"), "a continuation without a start")


async def m_text_inside_text(port):
    return await expect_end(port, frame(1, b"a", fin=False) + frame(1, b"b"), "a new text inside a fragmented one")


async def m_long_ping(port):
    return await expect_end(port, frame(9, b"p" * 200), "a ping of 200 bytes")


async def m_fragmented_ping(port):
    return await expect_end(port, frame(9, b"p", fin=False), "a fragmented ping")


async def m_short_close(port):
    return await expect_end(port, frame(8, b"\x03"), "a close frame of one byte")


async def m_not_a_handshake(port):
    raw = await Raw.open(port, b"\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03" + os.urandom(64) + b"\r\n\r\n")
    head = await raw.head()
    assert not head.startswith(b"HTTP/1.1 101"), head
    raw.close()
    return 0


async def m_wrong_version(port):
    raw = await Raw.open(port, upgrade(port, version=b"8"))
    head = await raw.head()
    assert not head.startswith(b"HTTP/1.1 101"), head
    raw.close()
    return 0


async def m_endless_headers(port):
    raw = await Raw.open(port, b"GET / HTTP/1.1\r\n" + (b"X-Filler: " + b"f" * 1000 + b"\r\n") * 300)
    raw.close()
    return 0


async def m_deep_json(port):
    # A valid text: the transport hands it on whole (its reading is the
    # dispatcher's matter).
    text = b"[" * 100000 + b"]" * 100000
    return await expect_text(port, frame(1, text), b'{"received":200000}', "100,000-deep JSON")


async def m_duplicate_keys(port):
    text = b'{"jsonrpc":"2.0","jsonrpc":"1.0","id":1,"id":2,"method":"getSwitchState","method":"x"}'
    return await expect_text(port, frame(1, text), text, "duplicate keys")


async def m_nul_in_text(port):
    text = b'{"jsonrpc":"2.0","method":"get\x00SwitchState","id":7}'
    return await expect_text(port, frame(1, text), text, "a NUL in a text")


async def m_byte_by_byte(port):
    raw = await Raw.open(port, upgrade(port))
    await raw.head()
    for byte in frame(1, b"slow text"):
        await raw.send(bytes([byte]))
    assert await raw.text() == b"slow text"
    raw.close()
    return 1


MALFORMED = [
    m_truncated, m_invalid_utf8, m_overlong_utf8, m_surrogate_utf8, m_utf8_split_badly, m_binary, m_16mib,
    m_2_64, m_2_63, m_one_mib_and_one, m_three_byte_text, m_reserved_opcode, m_reserved_bits,
    m_lone_continuation, m_text_inside_text, m_long_ping, m_fragmented_ping, m_short_close, m_not_a_handshake,
    m_wrong_version, m_endless_headers, m_deep_json, m_duplicate_keys, m_nul_in_text, m_byte_by_byte,
]


async def case_malformed(peer, count=1000):
    control = await Client().open(peer.port)
    for case in MALFORMED:  # warm-up: what Qt makes once is in the baseline
        await case(peer.port)
    baseline = await control.stats_when(lambda s: s["clients"] == 1, "one client after the warm-up")
    handed_on = 0
    for i in range(count):
        handed_on += await MALFORMED[i % len(MALFORMED)](peer.port)
        if i % 50 == 49:
            await control.echo("still serving %d" % i)
            handed_on += 1
    await control.echo("still serving at the end")
    handed_on += 1
    stats = await control.stats_when(lambda s: s["clients"] == 1, "one client after the malformed frames")
    print("%d malformed frames and handshakes of %d kinds" % (count, len(MALFORMED)))
    # Only the valid texts among them reached the program, each once.
    assert stats["received"] - baseline["received"] == handed_on, (stats, baseline, handed_on)
    check_heap(stats, baseline, MIB, "after the malformed frames")
    await control.close()


# --- many clients -----------------------------------------------------------

async def case_broadcast(peer, clients=200, texts=500):
    control = await Client().open(peer.port)
    # More clients than the server keeps open by default: the test program
    # raises its cap first.
    await control.ws.send("!limit %d" % clients)
    await control.until(lambda: '{"limit":%d}' % clients in control.texts, "the raised cap")
    everyone = [control]
    for start in range(1, clients, 25):  # in waves: the listen backlog is 50
        everyone += await asyncio.gather(*(Client().open(peer.port) for _ in range(start, min(clients, start + 25))))
    await control.stats_when(lambda s: s["clients"] == clients, "%d clients" % clients)
    await control.ws.send("!burst %d" % texts)

    def sequence(client):
        return [json.loads(t)["seq"] for t in client.texts if t.startswith('{"seq"')]

    for client in everyone:
        await client.until(lambda c=client: len(sequence(c)) >= texts, "the burst")
        assert sequence(client) == list(range(texts)), "a client got the burst out of order"
    print("%d clients got all %d texts in order" % (clients, texts))
    await asyncio.gather(*(client.close() for client in everyone))


# --- a client that stops reading ---------------------------------------------

def stalled_client(port):
    """Upgrades with a tiny receive buffer, then never reads again."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.settimeout(WAIT)
    sock.connect(("127.0.0.1", port))
    sock.sendall(upgrade(port))
    head = b""
    while not head.endswith(b"\r\n\r\n"):
        byte = sock.recv(1)
        assert byte, "no handshake response"
        head += byte
    assert head.startswith(b"HTTP/1.1 101"), head
    return sock


def ends(sock):
    """Reads what is left; True once the server has ended the connection."""
    try:
        while sock.recv(65536):
            pass
        return True
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


async def case_stalled(peer, steps=1000, pad=8192, interval_ms=4):
    control = await Client().open(peer.port)
    readers = [await Client().open(peer.port) for _ in range(3)]
    stalled = stalled_client(peer.port)
    baseline = await control.stats_when(lambda s: s["clients"] == 5, "five clients")
    await control.ws.send("!probe")
    await control.ws.send("!sweep %d %d %d" % (steps, pad, interval_ms))

    def sweep(client):
        return [json.loads(t)["sweep"] for t in client.texts if t.startswith('{"sweep":')]

    for reader in readers:
        await reader.until(lambda r=reader: any(t.startswith('{"sweepDone"') for t in r.texts), "the sweep's end")
        assert sweep(reader) == list(range(steps)), "a reader missed steps of the sweep"
    stats = await control.stats_when(lambda s: s["clients"] == 4, "the stalled client dropped")
    assert ends(stalled), "the stalled client's connection was not ended"
    stalled.close()
    print("sweep of %d texts of %d bytes every %d ms: every reader got all of it; the stalled client was "
          "dropped; GUI probe: %d ticks, longest gap %.1f ms"
          % (steps, pad, interval_ms, stats["probeTicks"], stats["probeMaxGapUs"] / 1000.0))
    assert stats["probeTicks"] > 0, stats
    check_heap(stats, baseline, 2 * MIB, "after the stalled client was dropped")
    for client in readers + [control]:
        await client.close()


# --- a client that pings and never reads --------------------------------------

def ping_frames(count):
    """count masked pings of 125 bytes, back to back."""
    return frame(9, b"p" * 125) * count


def ping_until_closed(sock, total):
    """Sends pings until `total` bytes are sent or the server ends the
    connection; (bytes sent, whether the server ended it)."""
    chunk = ping_frames(MIB // 131)
    sent = 0
    try:
        while sent < total:
            sock.sendall(chunk)
            sent += len(chunk)
    except (BrokenPipeError, ConnectionResetError):
        return sent, True
    except socket.timeout:
        raise AssertionError("the server neither read the pings nor ended the connection (%d bytes sent)" % sent)
    return sent, False


async def case_pings(peer, total=100 * MIB):
    """A client pings as fast as the loopback takes it and never reads the
    pongs, while the other clients send nothing (a text to every client
    would make the transport look at the pinging client's backlog too).
    The transport ends that connection itself, the heap stays bounded
    meanwhile and comes back, and other controllers are served: their
    handshakes and closing handshakes during the pings (read on the side
    channel, which reaches no client), a text afterwards."""
    control = await Client().open(peer.port)
    loop = asyncio.get_running_loop()
    # Warm-up: what Qt makes once for a ping and its pong is in the baseline.
    warm = stalled_client(peer.port)
    warm.sendall(ping_frames(100))
    await control.echo("after the warm-up pings")
    warm.close()
    await control.stats_when(lambda s: s["clients"] == 1, "one client after the warm-up")
    baseline = peer.stats()
    pinger = stalled_client(peer.port)
    pinging = loop.run_in_executor(None, ping_until_closed, pinger, total)
    peak = baseline["heap"]
    served = 0
    while not pinging.done():
        visitor = await Client().open(peer.port)
        await visitor.close()
        served += 1
        peak = max(peak, peer.stats()["heap"])
    sent, ended = await pinging
    assert ended, "the connection was never closed: %d bytes of pings sent and their pongs never read" % sent
    assert ends(pinger), "the pinging client's connection was not ended"
    pinger.close()
    stats = await control.stats_when(lambda s: s["clients"] == 1, "the pinging client dropped")
    await control.echo("served after the pings")
    print("pings of 125 bytes, never read: the connection was closed after %.1f MiB; %d controllers connected "
          "and left meanwhile" % (sent / MIB, served))
    if baseline["heap"] >= 0:
        print("heap at most %+d bytes against the baseline during the pings" % (peak - baseline["heap"]))
        assert peak - baseline["heap"] < 64 * MIB, "the heap grew by %d bytes during the pings" % (peak - baseline["heap"])
    check_heap(stats, baseline, 2 * MIB, "after the pinging client was dropped")
    await control.close()


# --- a flood of texts -----------------------------------------------------------

async def case_flood(peer, texts=20000, slow_us=250):
    """One client sends its texts as fast as the loopback takes them while
    the GUI thread serves each slowly: the transport reads on only while few
    wait for the GUI thread, every text is served in order, and another
    client is served meanwhile."""
    control = await Client().open(peer.port)
    flooder = await Raw.open(peer.port, upgrade(peer.port))
    assert (await flooder.head()).startswith(b"HTTP/1.1 101")
    await control.stats_when(lambda s: s["clients"] == 2, "two clients")
    await control.ws.send("!slow %d" % slow_us)
    echoed = []

    async def read_echoes():
        while len(echoed) < texts:
            got = await flooder.text()
            if got is None:
                return
            if got.startswith(b'{"flood"'):  # every client gets every text
                echoed.append(json.loads(got)["flood"])

    reading = asyncio.ensure_future(read_echoes())
    batch = 500
    for start in range(0, texts, batch):
        await flooder.send(b"".join(frame(1, b'{"flood":%d}' % i) for i in range(start, min(texts, start + batch))))
        if start % (10 * batch) == 0:
            await control.echo("served during the flood %d" % start)
    await asyncio.wait_for(reading, WAIT * 10)
    assert echoed == list(range(texts)), "texts lost or out of order: %d of %d came back" % (len(echoed), texts)
    await control.ws.send("!slow 0")
    stats = await control.stats()
    print("%d texts sent at once, served at %d us each: at most %d waited for the GUI thread (bound %d a client)"
          % (texts, slow_us, stats["maxWaiting"], stats["queueBound"]))
    # Two clients: each has at most its bound waiting.
    assert stats["maxWaiting"] <= 2 * stats["queueBound"], stats
    flooder.close()
    await control.close()


# --- connect cycles -----------------------------------------------------------

async def c_clean(port):
    client = await Client().open(port)
    await client.echo("cycle")
    await client.close()


async def c_abrupt(port):
    raw = await Raw.open(port, upgrade(port))
    await raw.head()
    raw.close()


async def c_before_handshake(port):
    raw = await Raw.open(port)
    raw.close()


async def c_half_handshake(port):
    raw = await Raw.open(port, upgrade(port)[:30])
    raw.close()


async def c_refused(port):
    raw = await Raw.open(port, upgrade(port, b"Origin: http://example.com\r\n"))
    if await raw.head():
        assert await raw.ends_without_text()
    raw.close()


async def c_text_then_gone(port):
    raw = await Raw.open(port, upgrade(port) + frame(1, b"gone"))
    await raw.head()
    raw.close()


async def c_dropped(port):
    client = await Client().open(port)
    client.ws.transport.abort()
    await asyncio.wait_for(client.task, WAIT)


CYCLES = [c_clean, c_abrupt, c_before_handshake, c_half_handshake, c_refused, c_text_then_gone, c_dropped]


async def case_cycles(peer, count=1000):
    control = await Client().open(peer.port)
    for kind in CYCLES * 3:
        await kind(peer.port)
    baseline = await control.stats_when(lambda s: s["clients"] == 1, "one client after the warm-up")
    for i in range(count):
        await CYCLES[i % len(CYCLES)](peer.port)
    stats = await control.stats_when(lambda s: s["clients"] == 1, "no client left but this one")
    print("%d connect cycles of %d kinds" % (count, len(CYCLES)))
    check_heap(stats, baseline, MIB, "after the connect cycles")
    await control.close()


CASES = {
    "handshakes": case_handshakes,
    "malformed": case_malformed,
    "broadcast": case_broadcast,
    "stalled": case_stalled,
    "pings": case_pings,
    "flood": case_flood,
    "cycles": case_cycles,
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        sys.exit("usage: transport_controller.py <peer program> <%s>" % "|".join(CASES))
    peer = Peer(sys.argv[1])
    try:
        asyncio.run(CASES[sys.argv[2]](peer))
    except BaseException:
        peer.process.kill()
        raise
    code = peer.finish()
    # Under the sanitizers a leak makes the program's exit code non-zero.
    assert code == 0, "the test program ended with %d" % code
    print("ok")


if __name__ == "__main__":
    main()
