#!/usr/bin/python3
"""A controller of the running program: connects to its control server on
the loopback port given, asks "getAllChannelInfo" and prints the answer's
result as JSON on standard output. Notifications that come first are
skipped. Exits 0 with an answer, 2 without one in time (the limit only
bounds a wait that would never end).

Runs with Debian's /usr/bin/python3 and its python3-websockets.

    read_channel_info.py <port>
"""

import asyncio
import json
import sys

import websockets

WAIT = 60.0


async def read(port):
    async with websockets.connect("ws://127.0.0.1:%d" % port, max_size=None) as socket:
        await socket.send(json.dumps({"jsonrpc": "2.0", "method": "getAllChannelInfo", "id": 1}))
        while True:
            message = json.loads(await socket.recv())
            if message.get("id") == 1 and "result" in message:
                return message["result"]


def main():
    try:
        result = asyncio.run(asyncio.wait_for(read(int(sys.argv[1])), WAIT))
    except (asyncio.TimeoutError, OSError, websockets.exceptions.WebSocketException) as error:
        print("no answer: %r" % error, file=sys.stderr)
        return 2
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
