// WAV files of the simulated machine: sources of capture endpoints and
// recordings of render endpoints.

#include "SimInternal.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace mixora::platform
{
namespace
{

// Stores v in little-endian order: 0x11223344 becomes the bytes 44 33 22 11.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The top byte is widened to uint32_t before shifting, so the shift into bit 31 stays unsigned.
uint32_t Get32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Stores text only when the caller passed an error pointer, and always returns false, so callers
// can return its result directly.
bool Fail(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

} // namespace

// Writes a 44-byte header for 32-bit float samples with zero size fields. Flush then fills in the
// sizes for an empty body, so the file is a valid WAV even before any frame is written.
std::unique_ptr<WavWriter> WavWriter::Open(const std::string& path, uint32_t rate, uint32_t channels,
                                           std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        Fail(error, "cannot create " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    std::unique_ptr<WavWriter> writer(new WavWriter);
    writer->mFile = file;
    writer->mChannels = channels;
    uint8_t header[44] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, WAVE_FORMAT_IEEE_FLOAT);
    Put16(header + 22, static_cast<uint16_t>(channels));
    Put32(header + 24, rate);
    // Byte rate, e.g. 48000 Hz × 2 channels × 4 bytes = 384000.
    Put32(header + 28, rate * channels * 4);
    Put16(header + 32, static_cast<uint16_t>(channels * 4));
    Put16(header + 34, 32);
    std::memcpy(header + 36, "data", 4);
    std::fwrite(header, 1, sizeof header, file);
    writer->Flush();
    return writer;
}

WavWriter::~WavWriter()
{
    if (mFile != nullptr)
    {
        Flush();
        std::fclose(mFile);
    }
}

// Samples are interleaved floats, mChannels per frame. A block that would take the data past the
// limit is dropped whole rather than cut short.
void WavWriter::Write(const float* samples, uint32_t frames)
{
    if (mFile == nullptr)
        return;
    const size_t bytes = static_cast<size_t>(frames) * mChannels * 4;
    // Stay below the 4 GB limit of the format.
    if (mDataBytes + bytes > 0xFFFFFF00u)
        return;
    std::fwrite(samples, 1, bytes, mFile);
    mDataBytes += bytes;
}

// Patches the RIFF size at offset 4 (36 plus data bytes) and the data size at offset 40. For
// example, 1000 stereo frames give 8000 data bytes and a RIFF size of 8036.
void WavWriter::Flush()
{
    if (mFile == nullptr)
        return;
    uint8_t size[4];
    const long end = std::ftell(mFile);
    Put32(size, static_cast<uint32_t>(36 + mDataBytes));
    std::fseek(mFile, 4, SEEK_SET);
    std::fwrite(size, 1, 4, mFile);
    Put32(size, static_cast<uint32_t>(mDataBytes));
    std::fseek(mFile, 40, SEEK_SET);
    std::fwrite(size, 1, 4, mFile);
    // Returns to the saved end position, so the next Write appends after the data instead of
    // overwriting the header.
    std::fseek(mFile, end, SEEK_SET);
    std::fflush(mFile);
}

// Reads the whole file into memory and walks the chunks that follow the 12-byte RIFF header. The
// first data chunk after a format chunk is decoded to interleaved floats.
bool ReadWav(const std::string& path, std::vector<float>& samples, uint32_t& rate, uint32_t& channels,
             std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(error, "cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4))
        return Fail(error, path + " is not a WAV file");
    Fmt fmt;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= bytes.size())
    {
        const uint32_t size = Get32(bytes.data() + pos + 4);
        const size_t body = pos + 8;
        // Compared against the bytes left after the chunk header, so pos + size is never computed
        // past the buffer.
        if (size > bytes.size() - body)
            return Fail(error, path + ": a chunk runs past the end of the file");
        if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0)
        {
            if (size < 16)
                return Fail(error, path + ": format chunk too short");
            WAVEFORMATEXTENSIBLE w{};
            // Copies at most sizeof w; a shorter chunk leaves the remaining fields zero.
            std::memcpy(&w, bytes.data() + body, size < sizeof w ? size : sizeof w);
            // A 16-byte format chunk has no cbSize field, so it is forced to zero.
            if (size < 18)
                w.Format.cbSize = 0;
            if (!ParseFormat(&w.Format, fmt))
                return Fail(error, path + ": unsupported sample format");
            haveFormat = true;
        }
        else if (std::memcmp(bytes.data() + pos, "data", 4) == 0)
        {
            if (!haveFormat)
                return Fail(error, path + ": data before the format chunk");
            // A trailing partial frame is dropped: 1001 bytes with a 4-byte block give 250 frames.
            const uint32_t frames = size / fmt.BlockAlign();
            samples.resize(static_cast<size_t>(frames) * fmt.channels);
            ToFloat(fmt, bytes.data() + body, frames, samples.data(), fmt.channels);
            rate = fmt.rate;
            channels = fmt.channels;
            return true;
        }
        // Chunks are padded to an even length, so after a 5-byte body the next chunk starts 6
        // bytes on.
        pos = body + size + (size & 1);
    }
    return Fail(error, path + ": no audio data");
}

} // namespace mixora::platform
