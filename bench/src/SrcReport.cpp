// Sample-rate converter report. Converts the same input with the engine's
// exact converter (the product's quality 0.2, N = 48, and the chains' 0.5,
// N = 120, double coefficients) and with libsoxr (HQ, quick), speexdsp
// (quality 3 and 5) and libsamplerate (fastest and best sinc), for
// 44100 -> 48000 and 48000 -> 44100 Hz, and prints for each:
// - throughput: output frames per second of CPU time for stereo float in
//   10 ms blocks (best of five rounds over all converters), and its ratio
//   to the engine's at the product's quality;
// - SNR of a 1 kHz sine at -1 dBFS (a fitted sine against the rest);
// - passband edges: the frequencies where the response falls 0.1 dB and
//   3 dB below its level at 1 kHz (tone sweep, 100 Hz steps, interpolated);
// - stopband rejection: the worst level, relative to the input tone, of
//   what a tone leaves between 23 and 24 kHz (images when upsampling,
//   aliases when downsampling);
// - latency: each converter run as a stream, a frame at a time: the time
//   between handing over an input frame and receiving the output at that
//   frame's time (what the converter holds back plus the delay of an
//   impulse in its output). The engine's pull converter places every output
//   at its exact input time, so its figure is what its push form holds back.
// Everything runs in one process on one thread; ratios compare figures of
// the same run.

#include "CPushSampleRateConverter.h"
#include "CSampleRateConverter.h"

#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double kPi = 3.141592653589793;

// Uses process CPU time rather than wall time, so time spent waiting or running other processes is
// not counted.
double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One converter under test: converts a whole interleaved float buffer in
// blocks of about 10 ms of input, the end of the input included.
class Converter
{
public:
    // Each Convert call is a complete conversion: it creates and destroys its own converter state.
    // The Stream* methods keep one state between calls, and that state lives from StreamBegin to
    // StreamEnd. Their defaults do nothing and report no output.
    virtual ~Converter() = default;
    virtual std::string Name() const = 0;
    virtual std::vector<float> Convert(const std::vector<float>& input, int32_t channels, int32_t from,
                                       int32_t to) = 0;
    // A mono stream for the latency figure: begin with a lead-in, then hand
    // over pieces; each returns the output frames that came out.
    virtual int64_t StreamBegin(const float*, int64_t, int32_t, int32_t) { return 0; }
    virtual int64_t StreamPush(const float*, int64_t) { return 0; }
    virtual void StreamEnd() {}
};

// Serves a float buffer as a finite sound stream.
class CBufferSource : public CSoundPullSocket
{
public:
    // Keeps a reference to samples, not a copy, so the vector must outlive the source.
    CBufferSource(const std::vector<float>& samples, int32_t channels, int32_t rate)
        : CSoundPullSocket(CSoundTraits(6, channels, rate)), m_samples(samples)
    {
    }

    // An explicit request position moves the read there; otherwise reading continues at the
    // cursor. The count is clamped to what remains. Example: with 1000 frames, position 990 and
    // 480 requested, n is 10. At or past the end, n is 0 and nothing is copied.
    int64_t DoRead(CDataRequest& request) override
    {
        const int64_t position = request.position != kPositionNone ? request.position : m_cursor;
        const int64_t length = static_cast<int64_t>(m_samples.size()) / GetChannels();
        const int64_t n = std::max<int64_t>(0, std::min(request.frames, length - position));
        if (n > 0)
        {
            std::copy(m_samples.begin() + position * GetChannels(), m_samples.begin() + (position + n) * GetChannels(),
                      reinterpret_cast<float*>(request.data.data));
        }
        m_cursor = position + n;
        request.SetResult(0, n);
        return request.Complete();
    }

    // Length in frames: the sample count divided by the channel count.
    int64_t DoGetLength() override { return static_cast<int64_t>(m_samples.size()) / GetChannels(); }

private:
    const std::vector<float>& m_samples;
    int64_t m_cursor = 0;
};

class MixoraConverter : public Converter
{
public:
    explicit MixoraConverter(double quality) : m_quality(quality) {}

    std::string Name() const override
    {
        char text[64];
        std::snprintf(text, sizeof text, "Mixora exact q%.1f", m_quality);
        return text;
    }

    // The output length is fixed in advance as frames * to / from, rounded down. Example: 24000
    // frames from 44100 to 48000 Hz give 26122 outputs. It is read in blocks of to / 100 output
    // frames, such as 480 at 48 kHz, and the last block is shorter. The output vector starts
    // zeroed.
    std::vector<float> Convert(const std::vector<float>& input, int32_t channels, int32_t from, int32_t to) override
    {
        CCountedPtr<CBufferSource> source(new CBufferSource(input, channels, from));
        CCountedPtr<CSampleRateConverter> converter(
            new CSampleRateConverter(source.Get(), to, CSampleRateConverterOptions{m_quality, 0x400000, 1, false}));
        const int64_t frames = static_cast<int64_t>(input.size()) / channels;
        const int64_t outputs = frames * to / from;
        std::vector<float> output(static_cast<size_t>(outputs * channels));
        const int64_t block = to / 100;
        for (int64_t k = 0; k < outputs; k += block)
        {
            const int64_t n = std::min(block, outputs - k);
            CDataRequest request(n, CFramePointer(converter->GetDataTraits(), output.data() + k * channels));
            converter->Read(request);
        }
        return output;
    }

private:
    double m_quality;
};

// Runs libsoxr on interleaved 32-bit floats with a one-thread runtime. The quality comes from the
// recipe given to the constructor.
class SoxrConverter : public Converter
{
public:
    SoxrConverter(unsigned long recipe, const char* name) : m_recipe(recipe), m_name(name) {}
    std::string Name() const override { return m_name; }

    std::vector<float> Convert(const std::vector<float>& input, int32_t channels, int32_t from, int32_t to) override
    {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(m_recipe, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_t soxr = soxr_create(from, to, static_cast<unsigned>(channels), &error, &io, &quality, &runtime);
        std::vector<float> output;
        if (soxr == nullptr)
        {
            std::fprintf(stderr, "soxr: %s\n", soxr_strerror(error));
            return output;
        }
        const size_t frames = input.size() / static_cast<size_t>(channels);
        // Feeds about 10 ms of input per call. Output room is twice that plus 4096 frames.
        const size_t block = static_cast<size_t>(from / 100);
        std::vector<float> buffer((block * 2 + 4096) * static_cast<size_t>(channels));
        const size_t room = buffer.size() / static_cast<size_t>(channels);
        size_t position = 0;
        for (;;)
        {
            const bool end = position >= frames;
            const size_t n = end ? 0 : std::min(block, frames - position);
            size_t used = 0;
            size_t made = 0;
            // Once all input is used, a null input pointer tells libsoxr the input has ended. It
            // then drains what it holds back, and the loop stops at the first call that yields
            // nothing. Input it did not use is passed again, because position only advances by
            // used.
            soxr_process(soxr, end ? nullptr : input.data() + position * static_cast<size_t>(channels), n, &used,
                         buffer.data(), room, &made);
            output.insert(output.end(), buffer.begin(), buffer.begin() + made * static_cast<size_t>(channels));
            position += used;
            if (end && made == 0)
            {
                break;
            }
        }
        soxr_delete(soxr);
        return output;
    }

    // The latency stream is mono. The lead-in goes through StreamPush like any other piece.
    int64_t StreamBegin(const float* input, int64_t frames, int32_t from, int32_t to) override
    {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(m_recipe, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        m_stream = soxr_create(from, to, 1, nullptr, &io, &quality, &runtime);
        return StreamPush(input, frames);
    }
    // Calls libsoxr until the piece is consumed, counting output frames and discarding their
    // values. It stops early if a call neither uses input nor makes output. For mono, the buffer's
    // sample count is also its frame count.
    int64_t StreamPush(const float* input, int64_t frames) override
    {
        std::vector<float> buffer(static_cast<size_t>(frames * 2 + 8192));
        size_t used = 0;
        size_t made = 0;
        size_t total = 0;
        size_t offset = 0;
        while (offset < static_cast<size_t>(frames))
        {
            soxr_process(m_stream, input + offset, static_cast<size_t>(frames) - offset, &used, buffer.data(),
                         buffer.size(), &made);
            offset += used;
            total += made;
            if (used == 0 && made == 0)
            {
                break;
            }
        }
        return static_cast<int64_t>(total);
    }
    void StreamEnd() override { soxr_delete(m_stream); }

private:
    unsigned long m_recipe;
    const char* m_name;
    soxr_t m_stream = nullptr;
};

class SpeexConverter : public Converter
{
public:
    explicit SpeexConverter(int quality) : m_quality(quality) {}
    std::string Name() const override { return "speexdsp q" + std::to_string(m_quality); }

    // speexdsp takes n and made as counts in and returns the frames used and made in them. Nothing
    // marks the end of input here, so the loop ends as soon as every input frame is consumed.
    std::vector<float> Convert(const std::vector<float>& input, int32_t channels, int32_t from, int32_t to) override
    {
        int error = 0;
        SpeexResamplerState* speex = speex_resampler_init(static_cast<spx_uint32_t>(channels),
                                                          static_cast<spx_uint32_t>(from),
                                                          static_cast<spx_uint32_t>(to), m_quality, &error);
        std::vector<float> output;
        if (speex == nullptr)
        {
            return output;
        }
        const size_t frames = input.size() / static_cast<size_t>(channels);
        const size_t block = static_cast<size_t>(from / 100);
        std::vector<float> buffer((block * 2 + 64) * static_cast<size_t>(channels));
        size_t position = 0;
        while (position < frames)
        {
            spx_uint32_t n = static_cast<spx_uint32_t>(std::min(block, frames - position));
            spx_uint32_t made = static_cast<spx_uint32_t>(buffer.size() / static_cast<size_t>(channels));
            speex_resampler_process_interleaved_float(speex, input.data() + position * static_cast<size_t>(channels),
                                                      &n, buffer.data(), &made);
            output.insert(output.end(), buffer.begin(), buffer.begin() + made * static_cast<size_t>(channels));
            position += n;
        }
        speex_resampler_destroy(speex);
        return output;
    }

    int64_t StreamBegin(const float* input, int64_t frames, int32_t from, int32_t to) override
    {
        int error = 0;
        m_stream = speex_resampler_init(1, static_cast<spx_uint32_t>(from), static_cast<spx_uint32_t>(to), m_quality,
                                        &error);
        return StreamPush(input, frames);
    }
    // Same in/out counting as Convert on a mono stream. It stops if a call makes no progress.
    int64_t StreamPush(const float* input, int64_t frames) override
    {
        std::vector<float> buffer(static_cast<size_t>(frames * 2 + 64));
        int64_t total = 0;
        int64_t offset = 0;
        while (offset < frames)
        {
            spx_uint32_t n = static_cast<spx_uint32_t>(frames - offset);
            spx_uint32_t made = static_cast<spx_uint32_t>(buffer.size());
            speex_resampler_process_interleaved_float(m_stream, input + offset, &n, buffer.data(), &made);
            offset += n;
            total += made;
            if (n == 0 && made == 0)
            {
                break;
            }
        }
        return total;
    }
    void StreamEnd() override { speex_resampler_destroy(m_stream); }

private:
    int m_quality;
    SpeexResamplerState* m_stream = nullptr;
};

class SamplerateConverter : public Converter
{
public:
    SamplerateConverter(int type, const char* name) : m_type(type), m_name(name) {}
    std::string Name() const override { return m_name; }

    // libsamplerate counts in frames. end_of_input is set on the block that reaches the last
    // frame, and stays set after that because n is then 0. Calls continue until one generates no
    // output, which drains the filter. Example: 441000 frames at 441 per block set it on block
    // 1000. The ratio is to / from, about 1.088 for 44100 to 48000 Hz.
    std::vector<float> Convert(const std::vector<float>& input, int32_t channels, int32_t from, int32_t to) override
    {
        int error = 0;
        SRC_STATE* state = src_new(m_type, channels, &error);
        std::vector<float> output;
        if (state == nullptr)
        {
            return output;
        }
        const long frames = static_cast<long>(input.size() / static_cast<size_t>(channels));
        const long block = from / 100;
        std::vector<float> buffer(static_cast<size_t>((block * 2 + 4096) * channels));
        long position = 0;
        for (;;)
        {
            SRC_DATA data{};
            const long n = std::min(block, frames - position);
            data.data_in = input.data() + position * channels;
            data.input_frames = n;
            data.data_out = buffer.data();
            data.output_frames = static_cast<long>(buffer.size()) / channels;
            data.src_ratio = static_cast<double>(to) / from;
            data.end_of_input = position + n >= frames ? 1 : 0;
            src_process(state, &data);
            output.insert(output.end(), buffer.begin(), buffer.begin() + data.output_frames_gen * channels);
            position += data.input_frames_used;
            if (data.end_of_input != 0 && data.output_frames_gen == 0)
            {
                break;
            }
        }
        src_delete(state);
        return output;
    }

    // Keeps the ratio because libsamplerate takes it with every call rather than at creation.
    int64_t StreamBegin(const float* input, int64_t frames, int32_t from, int32_t to) override
    {
        int error = 0;
        m_stream = src_new(m_type, 1, &error);
        m_ratio = static_cast<double>(to) / from;
        return StreamPush(input, frames);
    }
    // Mono, so the buffer size is also the output capacity in frames. Consumed input is tracked
    // through input_frames_used, and the loop stops on a call that makes no progress.
    int64_t StreamPush(const float* input, int64_t frames) override
    {
        std::vector<float> buffer(static_cast<size_t>(frames * 2 + 4096));
        int64_t total = 0;
        int64_t offset = 0;
        while (offset < frames)
        {
            SRC_DATA data{};
            data.data_in = input + offset;
            data.input_frames = static_cast<long>(frames - offset);
            data.data_out = buffer.data();
            data.output_frames = static_cast<long>(buffer.size());
            data.src_ratio = m_ratio;
            src_process(m_stream, &data);
            offset += data.input_frames_used;
            total += data.output_frames_gen;
            if (data.input_frames_used == 0 && data.output_frames_gen == 0)
            {
                break;
            }
        }
        return total;
    }
    void StreamEnd() override { src_delete(m_stream); }

private:
    int m_type;
    const char* m_name;
    SRC_STATE* m_stream = nullptr;
    double m_ratio = 1.0;
};

// A sine with the same value on every channel of a frame. The result holds frames * channels
// samples.
std::vector<float> Tone(double frequency, int32_t rate, double amplitude, int64_t frames, int32_t channels)
{
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i)
    {
        const float v = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / rate));
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            samples[static_cast<size_t>(i * channels + ch)] = v;
        }
    }
    return samples;
}

// Least-squares fit of a sin + b cos + c at one frequency over channel 0 of
// [first, last); returns the amplitude and, through residual, the power of
// what the fit leaves.
double FitTone(const std::vector<float>& samples, int32_t channels, double frequency, int32_t rate, int64_t first,
               int64_t last, double* residual = nullptr)
{
    // Running sums for the least-squares normal equations. They pair the sin, cos and constant
    // terms with each other and with the samples y.
    double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, n = 0, ys = 0, yc = 0, y1 = 0;
    const double w = 2.0 * kPi * frequency / rate;
    for (int64_t i = first; i < last; ++i)
    {
        const double s = std::sin(w * static_cast<double>(i));
        const double c = std::cos(w * static_cast<double>(i));
        const double y = samples[static_cast<size_t>(i * channels)];
        ss += s * s;
        sc += s * c;
        cc += c * c;
        s1 += s;
        c1 += c;
        n += 1;
        ys += y * s;
        yc += y * c;
        y1 += y;
    }
    // Solve the 3 x 3 normal equations by Cramer's rule.
    const double m[3][3] = {{ss, sc, s1}, {sc, cc, c1}, {s1, c1, n}};
    const double r[3] = {ys, yc, y1};
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    double x[3];
    for (int k = 0; k < 3; ++k)
    {
        double t[3][3];
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
            {
                // Cramer's rule: column k is replaced by the right-hand side. x[0] is the sine
                // coefficient, x[1] the cosine and x[2] the DC offset.
                t[i][j] = j == k ? r[i] : m[i][j];
            }
        }
        x[k] = det(t) / d;
    }
    if (residual != nullptr)
    {
        double e = 0;
        for (int64_t i = first; i < last; ++i)
        {
            const double fit = x[0] * std::sin(w * static_cast<double>(i)) + x[1] * std::cos(w * static_cast<double>(i)) + x[2];
            const double diff = samples[static_cast<size_t>(i * channels)] - fit;
            e += diff * diff;
        }
        *residual = e / n;
    }
    // The amplitude comes from both coefficients, so it does not depend on the tone's phase.
    return std::sqrt(x[0] * x[0] + x[1] * x[1]);
}

// Output frames to leave out at each end of a measurement (start-up and
// flush of the longest filters).
constexpr int64_t kSettle = 6000;

// Converts 24000 mono frames of a tone at amplitude 0.5 and fits the output at measuredAt, or at
// the input frequency if none is given. The fit skips kSettle frames at each end. It needs at
// least 13000 output frames and returns -999 otherwise. Example: 26122 outputs are fitted over
// [6000, 20122). A fitted level of 0.25 gives about -6.02 dB. The 1e-12 floor keeps log10 away
// from zero.
double GainDb(Converter& converter, double frequency, int32_t from, int32_t to, double measuredAt = -1.0)
{
    const double amplitude = 0.5;
    const std::vector<float> input = Tone(frequency, from, amplitude, 24000, 1);
    const std::vector<float> output = converter.Convert(input, 1, from, to);
    const int64_t frames = static_cast<int64_t>(output.size());
    if (frames < 2 * kSettle + 1000)
    {
        return -999.0;
    }
    const double f = measuredAt > 0 ? measuredAt : frequency;
    const double level = FitTone(output, 1, f, to, kSettle, frames - kSettle);
    return 20.0 * std::log10(std::max(level, 1e-12) / amplitude);
}

// One printed row. The edges are in Hz, the stopband in dB of rejection, and the latency in
// milliseconds.
struct Figures
{
    double framesPerSecond = 0;
    double snrDb = 0;
    double edge01 = 0;
    double edge3 = 0;
    double stopbandDb = 0;
    double latencyMs = 0;
};

// Output frames per CPU second, best of five rounds; each round runs every
// converter once in turn, so a change of machine load falls on all alike.
std::vector<double> Throughputs(std::vector<std::unique_ptr<Converter>>& converters, const std::vector<float>& input,
                                int32_t from, int32_t to)
{
    std::vector<double> best(converters.size(), 0.0);
    for (int round = 0; round < 5; ++round)
    {
        for (size_t i = 0; i < converters.size(); ++i)
        {
            const double start = CpuSeconds();
            const std::vector<float> output = converters[i]->Convert(input, 2, from, to);
            const double seconds = CpuSeconds() - start;
            // output.size() / 2 is stereo frames per round. Keeping the maximum over rounds
            // reports each converter's least disturbed run. The 1e-9 floor avoids dividing by
            // zero.
            best[i] = std::max(best[i], static_cast<double>(output.size() / 2) / std::max(seconds, 1e-9));
        }
    }
    return best;
}

// Fits channel 0 only. Signal power is amplitude squared over 2, the mean power of a sine,
// compared with the residual. Example: amplitude 0.891 gives power 0.397, and a residual of 1e-10
// gives about 96 dB.
double Snr(Converter& converter, const std::vector<float>& sine, int32_t from, int32_t to)
{
    const std::vector<float> output = converter.Convert(sine, 2, from, to);
    const int64_t frames = static_cast<int64_t>(output.size() / 2);
    double residual = 0;
    const double amplitude = FitTone(output, 2, 1000.0, to, kSettle, frames - kSettle, &residual);
    return 10.0 * std::log10((amplitude * amplitude / 2.0) / std::max(residual, 1e-30));
}

// Gains are taken relative to the 1 kHz level and swept from 10 to 22 kHz in 100 Hz steps. A
// crossing is interpolated linearly between the previous and current step. Example: -0.05 dB at
// 19900 Hz and -0.15 dB at 20000 Hz give a -0.1 dB edge at 19950 Hz. If the first step is already
// below a level, the line starts from 1 kHz at 0 dB. An edge that is never crossed stays 0.
void PassbandEdges(Converter& converter, int32_t from, int32_t to, double* edge01, double* edge3)
{
    const double reference = GainDb(converter, 1000.0, from, to);
    double previousF = 1000.0;
    double previousG = 0.0;
    *edge01 = 0;
    *edge3 = 0;
    for (double f = 10000.0; f <= 22000.0; f += 100.0)
    {
        const double g = GainDb(converter, f, from, to) - reference;
        auto crossing = [&](double level) {
            return previousF + (f - previousF) * (previousG - level) / (previousG - g);
        };
        if (*edge01 == 0 && g < -0.1)
        {
            *edge01 = crossing(-0.1);
        }
        if (*edge3 == 0 && g < -3.0)
        {
            *edge3 = crossing(-3.0);
            // The -0.1 dB edge is always found first or in the same step, so the sweep can stop
            // once -3 dB is crossed.
            break;
        }
        previousF = f;
        previousG = g;
    }
}

double Stopband(Converter& converter, int32_t from, int32_t to)
{
    // Tones whose image (up) or alias (down) lies between 23 and 24 kHz.
    double worst = -999.0;
    for (double unwanted = 23000.0; unwanted <= 23900.0; unwanted += 100.0)
    {
        // At 44.1 kHz, a tone t has its image, or alias, at 44100 - t. Example: unwanted 23000 Hz
        // pairs with a 21100 Hz tone. Upsampling feeds 21100 Hz and fits 23000 Hz at 48 kHz.
        // Downsampling feeds 23000 Hz and fits 21100 Hz at 44.1 kHz.
        const double tone = 44100.0 - unwanted;
        const double input = to > from ? tone : unwanted;
        const double measured = to > from ? unwanted : tone;
        worst = std::max(worst, GainDb(converter, input, from, to, measured));
    }
    // Negated, so a larger figure means stronger rejection of the worst of the ten tones.
    return -worst;
}

double ImpulseDelayMs(Converter& converter, int32_t from, int32_t to)
{
    const int64_t at = 20000;
    std::vector<float> input(static_cast<size_t>(at * 2), 0.0f);
    input[static_cast<size_t>(at)] = 1.0f;
    const std::vector<float> output = converter.Convert(input, 1, from, to);
    size_t peak = 0;
    for (size_t i = 1; i < output.size(); ++i)
    {
        if (std::fabs(output[i]) > std::fabs(output[peak]))
        {
            peak = i;
        }
    }
    double offset = 0;
    if (peak > 0 && peak + 1 < output.size())
    {
        const double a = output[peak - 1];
        const double b = output[peak];
        const double c = output[peak + 1];
        const double denominator = a - 2 * b + c;
        // The vertex offset of a parabola through three equally spaced points. It is 0 when the
        // three points lie on a line.
        offset = denominator != 0 ? 0.5 * (a - c) / denominator : 0.0;
    }
    return 1000.0 * ((static_cast<double>(peak) + offset) / to - static_cast<double>(at) / from);
}

// The latency of a peer run as a stream: input is handed over a frame at a
// time after a lead-in; the time from handing over frame `at` until the
// output at that frame's time (its alignment measured with the impulse)
// has come out.
double PeerStreamLatencyMs(Converter& converter, int32_t from, int32_t to, double alignmentMs)
{
    const int64_t at = 4000;
    // The output frame count that covers input frame at's time, shifted by the impulse alignment
    // and rounded up by one. Example: 44100 to 48000 Hz with a 1 ms alignment gives 4353.7 + 48 +
    // 1, about 4402.7.
    const double wanted = static_cast<double>(at) * to / from + alignmentMs * to / 1000.0 + 1.0;
    std::vector<float> input(static_cast<size_t>(at + 4000), 0.0f);
    // A 3000-frame lead-in goes over in one piece, then frames follow one by one. The input is
    // silence because only frame counts matter. If the count is never reached, all 8000 frames are
    // handed over and the figure is taken from there.
    int64_t handed = at - 1000;
    int64_t received = converter.StreamBegin(input.data(), handed, from, to);
    while (handed < static_cast<int64_t>(input.size()))
    {
        received += converter.StreamPush(input.data() + handed, 1);
        ++handed;
        if (static_cast<double>(received) >= wanted)
        {
            break;
        }
    }
    converter.StreamEnd();
    // handed is one past the last frame pushed, so handed - 1 - at is how many input frames after
    // frame at were needed. The alignment is then added back.
    return 1000.0 * static_cast<double>(handed - 1 - at) / from + alignmentMs;
}

// Writes frames one at a time into the push form and notes when the output
// at the impulse's time comes out.
class CCountingSink : public CSoundPushSocket
{
public:
    // Accepts every write in full and only counts frames, so the push converter never waits on the
    // sink.
    CCountingSink(int32_t rate) : CSoundPushSocket(CSoundTraits(6, 1, rate)) {}
    int64_t DoWrite(CDataRequest& request) override
    {
        received += request.frames;
        request.SetResult(0, request.frames);
        return request.Complete();
    }
    int32_t DoFlush(void*) override { return 0; }
    int64_t received = 0;
};

// Writes one silent frame per call and returns the time from input frame 10000 to the frame whose
// write brought the output count to the wanted one. Example: 44100 to 48000 Hz wants 10885
// outputs; reaching them on frame 10020 gives about 0.454 ms. It returns -1 if 40000 frames never
// get there.
double PushLatencyMs(double quality, int32_t from, int32_t to)
{
    CCountedPtr<CCountingSink> sink(new CCountingSink(to));
    CCountedPtr<CPushSampleRateConverter> push(
        new CPushSampleRateConverter(sink.Get(), from, 6, CSampleRateConverterOptions{quality, 0x400000, 1, false}));
    const int64_t at = 10000;
    const int64_t wanted = (at * to) / from + 1; // outputs up to the one at (or just after) input frame at
    float frame = 0.0f;
    for (int64_t i = 0; i < 4 * at; ++i)
    {
        CDataRequest request(1, CFramePointer(push->GetDataTraits(), &frame));
        push->Write(request);
        if (sink->received >= wanted)
        {
            return 1000.0 * static_cast<double>(i - at) / from;
        }
    }
    return -1.0;
}

} // namespace

// The order of the list matters. Index 0 supplies the throughput reference, and indexes 0 and 1
// are measured through the push converter at qualities 0.2 and 0.5. Each direction is measured
// separately with its own 10-second stereo sine.
int main()
{
    std::vector<std::unique_ptr<Converter>> converters;
    converters.emplace_back(new MixoraConverter(0.2));
    converters.emplace_back(new MixoraConverter(0.5));
    converters.emplace_back(new SoxrConverter(SOXR_HQ, "libsoxr HQ"));
    converters.emplace_back(new SoxrConverter(SOXR_QQ, "libsoxr quick"));
    converters.emplace_back(new SpeexConverter(3));
    converters.emplace_back(new SpeexConverter(5));
    converters.emplace_back(new SamplerateConverter(SRC_SINC_FASTEST, "libsamplerate fastest"));
    converters.emplace_back(new SamplerateConverter(SRC_SINC_BEST_QUALITY, "libsamplerate best"));

    const int32_t directions[2][2] = {{44100, 48000}, {48000, 44100}};
    for (const auto& direction : directions)
    {
        const int32_t from = direction[0];
        const int32_t to = direction[1];
        // 1 kHz at -1 dBFS, 10 s of stereo: the throughput and SNR input.
        const std::vector<float> sine = Tone(1000.0, from, std::pow(10.0, -1.0 / 20.0), from * 10, 2);
        std::printf("\n%d -> %d Hz, stereo float, 10 ms blocks\n", from, to);
        std::printf("%-24s %14s %9s %8s %9s %9s %10s %10s\n", "converter", "frames/s", "vs q0.2", "SNR dB",
                    "-0.1 dB", "-3 dB", "stop dB", "latency ms");
        const std::vector<double> throughputs = Throughputs(converters, sine, from, to);
        // Every ratio in the column divides by the engine's converter at quality 0.2, measured in
        // the same round.
        const double reference = throughputs[0];
        for (size_t i = 0; i < converters.size(); ++i)
        {
            Converter& converter = *converters[i];
            Figures figures;
            figures.framesPerSecond = throughputs[i];
            figures.snrDb = Snr(converter, sine, from, to);
            PassbandEdges(converter, from, to, &figures.edge01, &figures.edge3);
            figures.stopbandDb = Stopband(converter, from, to);
            // The engine's converters are timed through their push form. The others are run as
            // streams aligned by their impulse delay.
            if (i < 2)
            {
                figures.latencyMs = PushLatencyMs(i == 0 ? 0.2 : 0.5, from, to);
            }
            else
            {
                figures.latencyMs = PeerStreamLatencyMs(converter, from, to, ImpulseDelayMs(converter, from, to));
            }
            std::printf("%-24s %14.0f %9.2f %8.1f %9.0f %9.0f %10.1f %10.3f\n", converter.Name().c_str(),
                        figures.framesPerSecond, figures.framesPerSecond / reference, figures.snrDb, figures.edge01,
                        figures.edge3, figures.stopbandDb, figures.latencyMs);
            // Each row is printed as soon as it is measured, because the sweeps take a long time
            // per converter.
            std::fflush(stdout);
        }
    }
    std::printf("\nvs q0.2: throughput relative to the engine's exact converter at the product's quality.\n"
                "latency ms: input handed over a frame at a time until the output at its time comes out.\n");
    return 0;
}
