#!/usr/bin/python3
"""A controller of the control server that follows the microphone: connects
on the loopback port given, asks "getMicrophoneState" and prints "ready"
once answered, then prints one line per "microphoneStateChanged" it
receives ("microphoneStateChanged false" or "... true"), each flushed so
that the test driving the program reads it at once.

It ends by itself: exit 0 after a "true" that came after a "false" (the
microphone went and came back), 3 when the server closed the socket before,
2 when nothing came in time (the limit only bounds a wait that would
otherwise never end).

Runs with Debian's /usr/bin/python3 and its python3-websockets.

    follow_microphone.py <port>
"""

import asyncio
import json
import sys

import websockets

WAIT = 60.0


def say(text):
    print(text, flush=True)


async def follow(port):
    async with websockets.connect("ws://127.0.0.1:%d" % port, max_size=None) as socket:
        await socket.send(json.dumps({"jsonrpc": "2.0", "method": "getMicrophoneState", "id": 1}))
        went = False
        async for text in socket:
            message = json.loads(text)
            if message.get("id") == 1 and "result" in message:
                say("ready")
                continue
            if message.get("method") != "microphoneStateChanged":
                continue
            connected = bool(message.get("params", {}).get("isMicrophoneConnected"))
            say("microphoneStateChanged %s" % ("true" if connected else "false"))
            if not connected:
                went = True
            elif went:
                return 0
        say("closed")
        return 3


def main():
    try:
        return asyncio.run(asyncio.wait_for(follow(int(sys.argv[1])), WAIT))
    except asyncio.TimeoutError:
        say("timed out")
        return 2
    except (OSError, websockets.exceptions.WebSocketException) as error:
        say("closed: %r" % error)
        return 3


if __name__ == "__main__":
    sys.exit(main())
