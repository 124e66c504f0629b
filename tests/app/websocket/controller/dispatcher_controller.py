#!/usr/bin/python3
"""A controller against the control server's request dispatcher, over real
loopback sockets: every method with its exact answer, requests that get no
answer, and the notifications of changes made in the window, to two clients
in one order.

Runs with Debian's /usr/bin/python3 and its python3-websockets. The test
program (WebsocketDispatcherPeer) serves a test data source on the real
engine and the simulated machine; lines on its standard input stand for the
user's changes in the window. Every wait ends on progress; the time limits
only bound a wait that would never end.

    dispatcher_controller.py <peer program> <case>
"""

import asyncio
import json
import subprocess
import sys

import websockets

WAIT = 60.0
# Each exchange ends with a request of its own id from this range; every
# answer goes to every client, so a client also sees the other's.
MARKER = 900000
markers = [MARKER]


def text(value):
    """The server's form: compact JSON, keys in ascending order."""
    return json.dumps(value, separators=(",", ":"), sort_keys=True)


def request(method, rid, params=None):
    value = {"jsonrpc": "2.0", "method": method, "id": rid}
    if params is not None:
        value["params"] = params
    return text(value)


def answer(rid, result):
    return text({"id": rid, "jsonrpc": "2.0", "result": result})


def notification(method, params):
    return text({"jsonrpc": "2.0", "method": method, "params": params})


class Peer:
    """The test program; it listens once it has printed its port."""

    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        if not line.startswith("PORT "):
            self.process.kill()
            raise AssertionError("the test program did not start: %r" % line)
        self.port = int(line.split()[1])

    def window(self, command):
        """One change made in the window; returns once it is done."""
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        line = self.process.stdout.readline().decode().strip()
        if line != "OK":
            raise AssertionError("the test program did not take %r: %r" % (command, line))

    def finish(self):
        self.process.stdin.close()
        return self.process.wait(timeout=WAIT)


def is_marker_answer(received):
    rid = json.loads(received).get("id") if received.startswith("{\"id\":") else None
    return isinstance(rid, int) and rid >= MARKER


async def exchange(socket, *requests):
    """Sends the requests and a marker request; what the client received
    up to the marker's answer, other markers' answers left out."""
    markers[0] += 1
    rid = markers[0]
    for item in requests:
        await socket.send(item)
    await socket.send(request("getSwitchState", rid))
    texts = []
    while True:
        received = await asyncio.wait_for(socket.recv(), WAIT)
        if '"id":%d,' % rid in received:
            return texts
        if not is_marker_answer(received):
            texts.append(received)


def channel(name, mix_id, available, linked, delta, local, stream, local_muted, color, input_type=3, short=False):
    value = {"bgColor": color, "iconData": "", "inputType": input_type, "isAvailable": available,
             "isLocalInMuted": local_muted, "isStreamInMuted": False, "localVolumeIn": local,
             "mixId": mix_id, "mixerName": name, "streamVolumeIn": stream}
    if not short:
        value.update({"deltaLinked": delta, "isLinked": linked})
    return value


# The two channels' values as the test program sets them; their names, input
# ids and colours are those of the machine's inputs, learnt by identify().
MIC = dict(available=True, linked=True, delta=-15, local=75, stream=60, local_muted=True, input_type=1)
MUSIC = dict(available=False, linked=False, delta=0, local=0, stream=100, local_muted=False)


async def identify(socket):
    """Takes the channels' names, input ids and colours from the program."""
    channels = json.loads((await exchange(socket, request("getAllChannelInfo", 99)))[0])["result"]
    if len(channels) != 2:
        raise AssertionError("channels: %r" % channels)
    for values, info in zip((MIC, MUSIC), channels):
        values.update(name=info["mixerName"], mix_id=info["mixId"], color=info["bgColor"])


async def case_requests(peer):
    async with websockets.connect("ws://127.0.0.1:%d" % peer.port, max_size=None) as socket:
        await identify(socket)
        mic_settings = {"isMicrophoneClipguardOn": False, "isMicrophoneLowcutOn": True,
                        "microphoneBalance": 25, "microphoneGain": 70, "microphoneOutputVolume": 40}
        cases = [
            (request("getMicrophoneState", 1), [answer(1, {"isMicrophoneConnected": True})]),
            (request("getAllChannelInfo", 2), [answer(2, [channel(**MIC), channel(**MUSIC)])]),
            (request("getMonitoringState", 3),
             [answer(3, {"isLocalOutMuted": True, "isStreamOutMuted": False, "localVolumeOut": 35,
                         "streamVolumeOut": 64})]),
            (request("getSwitchState", 4), [answer(4, {"switchState": "LocalMix"})]),
            (request("getMicrophoneSettings", 5), [answer(5, mic_settings)]),
            # Linked, "local" 70: the stream fader follows, 15 below.
            (request("setInputMixer", 6, {"mixId": MIC["mix_id"], "slider": "local", "localVolumeIn": 70,
                                          "streamVolumeIn": 5, "isLocalInMuted": True, "isLinked": True}),
             [answer(6, {"deltaLinked": -15, "isAvailable": True, "isLinked": True, "isLocalInMuted": True,
                         "isStreamInMuted": False, "localVolumeIn": 70, "mixId": MIC["mix_id"],
                         "streamVolumeIn": 55})]),
            # Not available: nothing changes, the answer says so.
            (request("setInputMixer", 7, {"mixId": MUSIC["mix_id"], "localVolumeIn": 90}),
             [answer(7, {"deltaLinked": 0, "isAvailable": False, "isLinked": False, "isLocalInMuted": False,
                         "isStreamInMuted": False, "localVolumeIn": 0, "mixId": MUSIC["mix_id"],
                         "streamVolumeIn": 100})]),
            (request("setInputMixer", 8, {"mixId": "nobody", "localVolumeIn": 90}), []),
            (request("setOutputMixer", 9, {"localVolumeOut": 150, "isLocalOutMuted": False,
                                           "streamVolumeOut": -5, "isStreamOutMuted": True}),
             [answer(9, {"isLocalOutMuted": False, "isStreamOutMuted": True, "localVolumeOut": 100,
                         "streamVolumeOut": 0})]),
            # Only the gain: the rest reads 0 and off, and is applied.
            (request("setMicrophoneSettings", 10, {"microphoneGain": 80}),
             [answer(10, {"isMicrophoneClipguardOn": False, "isMicrophoneLowcutOn": False,
                          "microphoneBalance": 0, "microphoneGain": 80, "microphoneOutputVolume": 0})]),
            (request("setMonitorMixOutput", 11, {"monitorMix": "No Such Device"}),
             [answer(11, {"monitorMix": "Speakers"})]),
            (request("switchMonitoring", 12, {"switchState": "streammix"}),
             [answer(12, {"switchState": "LocalMix"})]),
            (request("switchMonitoring", 13, {"switchState": "StreamMix"}),
             [answer(13, {"switchState": "StreamMix"})]),
            (request("getSwitchState", 14), [answer(14, {"switchState": "StreamMix"})]),
        ]
        for sent, expected in cases:
            got = await exchange(socket, sent)
            if got != expected:
                raise AssertionError("%s\n  got      %r\n  expected %r" % (sent, got, expected))

        info = await exchange(socket, request("getApplicationInfo", 20))
        result = json.loads(info[0])["result"]
        if info != [answer(20, {"appId": "zrmx", "appName": "Tervane Mixora", "build": 1, "interfaceRevision": 1,
                                "version": "1.1.3 (2092)"})]:
            raise AssertionError("application info: %r" % info)

        listing = json.loads((await exchange(socket, request("getMonitorMixOutputList", 21)))[0])["result"]
        names = [entry["monitorMix"] for entry in listing["monitorMixList"]]
        if listing["monitorMix"] != "Speakers" or not names or names[1:] != sorted(names[1:]):
            raise AssertionError("output list: %r" % listing)

        bad = ["", '{"jsonrpc":"2.0","method":"getSwitchState","id":',
               '{"jsonrpc":"2.0","method":"getSwitchState","id":1e400}',
               '{"jsonrpc":2,"method":"getSwitchState","id":1}', '{"method":"getSwitchState","id":1}',
               '[{"jsonrpc":"2.0","method":"getSwitchState","id":1}]',
               '{"jsonrpc":"2.0","method":"noSuchMethod","id":1}', "\u00e4\u00f6\u00fc"]
        for sent in bad:
            got = await exchange(socket, sent)
            if got:
                raise AssertionError("%r was answered: %r" % (sent, got))
        got = await exchange(socket, request("getSwitchState", 30))
        if got != [answer(30, {"switchState": "StreamMix"})]:
            raise AssertionError("after the bad requests: %r" % got)


async def case_notifications(peer):
    url = "ws://127.0.0.1:%d" % peer.port
    async with websockets.connect(url, max_size=None) as first, websockets.connect(url, max_size=None) as second:
        # Both connected before the first change.
        await identify(first)
        await exchange(second)
        outputs = {"isLocalOutMuted": True, "isStreamOutMuted": False, "localVolumeOut": 20,
                   "streamVolumeOut": 64}
        mic = dict(MIC, local=40, stream=25)
        changes = [
            # A linked move reports the partner fader and then the moved one.
            ("local 40", [notification("inputMixerChanged", {k: v for k, v in channel(**mic).items()
                                                             if k not in ("iconData", "inputType")})] * 2),
            ("output 20", [notification("outputMixerChanged", outputs)]),
            ("gain 55", [notification("microphoneSettingsChanged",
                                      {"isMicrophoneClipguardOn": False, "isMicrophoneLowcutOn": True,
                                       "microphoneBalance": 25, "microphoneGain": 55,
                                       "microphoneOutputVolume": 40})]),
            ("select Headphones", [notification("localMonitorOutputChanged", {"monitorMix": "Headphones"})]),
            ("switch 2", [notification("monitorSwitchOutputChanged", {"switchState": "StreamMix"})]),
        ]
        for command, expected in changes:
            peer.window(command)
            for socket in (first, second):
                got = await exchange(socket)
                if got != expected:
                    raise AssertionError("%s\n  got      %r\n  expected %r" % (command, got, expected))

        # A channel added in the window: the list, the new channel last.
        peer.window("add Mixora Aux 1")
        for socket in (first, second):
            got = await exchange(socket)
            channels = json.loads(got[0])["params"]["channels"] if len(got) == 1 else []
            if (json.loads(got[0])["method"] != "channelsChanged" or len(channels) != 3
                    or channels[:2] != [channel(**mic, short=True), channel(**MUSIC, short=True)]
                    or channels[2]["mixerName"] != "Aux 1"):
                raise AssertionError("add\n  got      %r" % got)

        # A controller's change is answered, to both, and not notified.
        sent = request("setOutputMixer", 40, {"localVolumeOut": 30, "streamVolumeOut": 64})
        expected = [answer(40, dict(outputs, isLocalOutMuted=False, localVolumeOut=30))]
        if await exchange(first, sent) != expected or await exchange(second) != expected:
            raise AssertionError("the controller's change was not answered alone")

        # The whole state, in its order, to both.
        peer.window("all")
        methods = [json.loads(item)["method"] for item in await exchange(first)]
        if methods != ["channelsChanged", "microphoneStateChanged", "monitorSwitchOutputChanged",
                       "outputMixerChanged", "outputMixerChanged", "microphoneSettingsChanged"]:
            raise AssertionError("announcement: %r" % methods)
        if [json.loads(item)["method"] for item in await exchange(second)] != methods:
            raise AssertionError("the second client saw another announcement")


def main():
    program, case = sys.argv[1], sys.argv[2]
    peer = Peer(program)
    try:
        asyncio.run({"requests": case_requests, "notifications": case_notifications}[case](peer))
    except BaseException:
        peer.process.kill()
        raise
    code = peer.finish()
    if code != 0:
        raise AssertionError("the test program ended with %d" % code)
    print("%s: passed" % case)


if __name__ == "__main__":
    main()
