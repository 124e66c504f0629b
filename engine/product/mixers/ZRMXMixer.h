#pragma once

// The mixer that the engine creates: a mix summed by the microphone driver's
// DSP mixer. While started it holds a DSP client opened on the connected
// microphone, writes each node's two crosspoint gains and each output
// channel's level (in Q8.24), and reads the driver's level meters. It keeps
// every input's last gain and mute across node rebuilds, places the nodes on
// driver channels, and implements stream monitoring: while the user monitors
// the stream mix, the stream mixer also drives the monitor output (through a
// companion node per slot) and the monitor mixer sends nothing.
//
// Any thread may call. Lock order: input list, node slots, outputs (the
// base's), then the DSP client's own lock, which is taken around every call
// into the client and its replacement and under which no other lock is
// taken. The running and stream-monitor flags are atomic.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ZRMXMixerBase.h"
#include "ZRMXMixerNode.h"

class TUsbAudioDspMixer;

class MIXORA_API ZRMXMixer : public ZRMXMixerBase
{
public:
    // No table: the mixer's own copy of the object table.
    ZRMXMixer(const std::string& name, KVCMap* properties, ZRMXMixerType type);
    ~ZRMXMixer() override;

    static KVCMap* GetMyObjectProperties();

    // (value - min) / (max - min); logarithmic: |ln(r) / ln(100)|. 0.0 when
    // min equals max.
    static double NormalizeLevel(int min, int max, int value, bool logarithmic);
    // The driver's Q8.24 gain of a ratio: 0 for 0.0, else 100^x / 100 in
    // single precision times 2^24, truncated (limited to the 32-bit range).
    static int32_t GainWord(double ratio);
    // A meter level in 1/100 dB as a ratio: (level + 6000) in 16 bits,
    // limited to 0..6000, divided by 6000.
    static double MeterRatio(int16_t level);

    using ZRMXMixerBase::UpdateObserver;
    // Every notification of the observed properties: the base observer, the
    // saved node settings and, for the monitored stream mix, the monitor
    // output and the companions. Under the node lock.
    void UpdateObserver(const std::string& objectId, ZRAVPropertyKVPair pair) override;

    // Adds the input; its gain and mute are kept unless the input id is
    // known already.
    void AddInputWithNodeSettings(const std::shared_ptr<ZRMXInputInterface>& input, double gain, bool mute) override;
    // The stream-monitor output while monitoring, else the output.
    std::shared_ptr<ZRMXOutputInterface> GetLevelOutput() override;
    void EraseAllChannels() override;
    // A driver node for the input and the output, initialised; -2 without
    // output.
    ZRAVResult CreateMixerNode(const ZRMX_Settings::ZRMXInputSelector& selector,
                               std::shared_ptr<ZRMXMixerNodeBase>* out) override;
    // The driver's virtual device "Mixora Mic In" is present.
    bool IsMixerDeviceInitialized() override;
    // Read back from the driver (the node's first crosspoint), as a ratio.
    double GetMixerNodeGain(const std::shared_ptr<ZRMXMixerNodeBase>& node) override;
    // -5 while stopped or for a node that is not a driver node, 2 for the
    // monitor mix while the stream mix is monitored (nothing sent), -7 when
    // the driver refuses a crosspoint (the second one is not sent).
    ZRAVResult SetMixerNodeGain(const std::shared_ptr<ZRMXMixerNodeBase>& node, double gain) override;
    // Read back from the driver (the output's first channel), as a ratio.
    double GetMixerOutputLevel() override;
    // Both channels of the output (the mixer's own when none is given); 0
    // while the mixer's output is muted. -5 stopped, 2 as above, -2 without
    // a driver output, -7 when the driver refuses.
    ZRAVResult SetMixerOutputLevel(double level, const std::shared_ptr<ZRMXOutputInterface>& output) override;
    ZRAVResult SetMixerOutputMute(bool mute, const std::shared_ptr<ZRMXOutputInterface>& output) override;
    // Sets the flag and sends the gains again; Ok.
    ZRAVResult EnableStreamMonitor(bool enable) override;
    // Places the node (slot and driver channel), restores its input's saved
    // gain and mute and, in the stream mix, makes its companion. -13 when it
    // cannot be placed.
    ZRAVResult AddMixerNode(const std::shared_ptr<ZRMXMixerNodeBase>& node) override;
    // From the meter data of the last output reading.
    double GetMixerNodeVULevel(const std::shared_ptr<ZRMXMixerNodeBase>& node, int channel) override;
    // Both from one look at the meter data (the level loop's read).
    void GetMixerNodeVULevels(const std::shared_ptr<ZRMXMixerNodeBase>& node, double (&levels)[2]) override;
    // Fetches the meter data; a failed fetch answers 0.0 and attaches a new
    // client.
    double GetMixerOutputVULevel(int channel) override;
    void _EraseMixerNode(const ZRMX_Settings::ZRMXInputSelector& selector) override;
    void _MuteMixerNode(const std::shared_ptr<ZRMXMixerNodeBase>& node) override;

    // -5 (and not running) without a microphone in normal mode or when the
    // client cannot be opened; else Ok, with every gain and level sent.
    ZRAVResult AudioUnitStart(ZRAVTimestamp startTime) override;
    // Mutes every node, stops metering and closes the client.
    bool AudioUnitStop() override;

    // A new DSP client on the microphone, metering; -5 when it cannot be
    // opened (the unopened client stays).
    ZRAVResult _AttachAPI();
    // The output level, then every node's gain (and companion's while
    // monitoring); -2 without the output needed.
    ZRAVResult _ApplyMixerGains(bool streamMonitor);
    ZRAVResult _MuteAllMixerNodes();
    // A companion of the node for the stream-monitor output; empty without
    // one.
    std::shared_ptr<ZRMXMixerNode> _CreateMonitorNode(const std::shared_ptr<ZRMXMixerNodeBase>& node);

    bool IsStreamMonitorEnabled() const { return m_streamMonitor.load(); }
    // The companion of slot i (empty when none).
    std::shared_ptr<ZRMXMixerNode> GetMonitorNode(unsigned slot);

private:
    std::map<std::string, ZRMX_Settings::ZRMXMixerNodeSelector> m_savedNodeSettings;
    std::mutex m_dspLock;
    std::unique_ptr<TUsbAudioDspMixer> m_dsp;
    // Whether the current client has fetched meter data yet (under
    // m_dspLock): before that its meter block holds the request's zeros,
    // which would read as full scale.
    bool m_metersFetched = false;
    std::atomic<bool> m_streamMonitor{false};
    std::array<std::shared_ptr<ZRMXMixerNode>, kNodeSlots> m_monitorNodes;
};
