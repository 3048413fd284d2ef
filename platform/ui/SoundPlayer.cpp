/*
 * Plays PCM waves from a file or from a table of registered ones, and builds sine tones. Both play
 * calls end in Play, which parses the wave with ReadWave, ends the sound under way, then outputs
 * the samples on the calling thread or on a new player thread. One static SoundState holds the
 * table, the flags, the recording and that thread. The player thread works on copies and shares
 * only an atomic stop flag, so the state has no lock and must be used from one thread.
 */
#include "platform/ui/SoundPlayer.h"

#include "platform/UserFile.h"
#include "platform/AudioOutput.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <memory>
#include <thread>

#include <cmath>
#include <cstring>
#include <numbers>
#include <map>

namespace tw {

namespace {

// Wave files larger than this are refused rather than read whole.
constexpr std::size_t kMaxWaveBytes = 64u * 1024 * 1024;

// The asynchronous play under way: its thread and its stop flag.
struct sPlayer {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> stop;
};

struct SoundState {
    std::map<int, std::vector<std::uint8_t>> resources;
    bool recording = false;
    std::vector<std::string> record;
    // looping and playing tell what was last started, not what is audible: they stay set after an
    // asynchronous sound has run out, until StopSound or the next accepted play.
    bool looping = false;
    bool playing = false;
    sPlayer player;

    ~SoundState() { EndPlayer(); }

    // A new play replaces the one under way.
    void EndPlayer()
    {
        // The flag must be raised before the join, or a looped play would not end and the join
        // would hang.
        if (player.stop) {
            player.stop->store(true);
        }
        if (player.thread.joinable()) {
            player.thread.join();
        }
        // Must follow the join: assigning over a joinable std::thread terminates the program.
        player = {};
    }
};

SoundState& State()
{
    // The log is made first so that it is destroyed last at exit: the
    // player thread, joined when the state goes, may still be writing to it.
    static const bool logFirst = spdlog::default_logger_raw() != nullptr;
    (void)logFirst;
    static SoundState state;
    return state;
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
           | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Each word brings its own leading space, so the result is appended directly: flags 9 turn "play
// resource 7" into "play resource 7 async loop".
std::string FlagText(unsigned flags)
{
    std::string text;
    if ((flags & snd::kAsync) != 0) {
        text += " async";
    }
    if ((flags & snd::kLoop) != 0) {
        text += " loop";
    }
    return text;
}

// Plays the samples, again and again for a loop, until stopped; false at
// once when there is no audio output.
bool Output(const std::vector<std::uint8_t>& wave, const sWaveInfo& info, std::size_t at, std::size_t bytes,
            bool loop, const std::atomic<bool>* stop)
{
    const sPcmFormat format{info.channels, info.bitsPerSample, info.samplesPerSecond};
    return PlayPcm(format, wave.data() + at, bytes, stop, loop);
}

void LogSilent(const std::string& what, const sWaveInfo& info, unsigned flags)
{
    spdlog::info("Sound: no audio output; {} ({} channel(s), {} bits, {} Hz, {:.2f} s){}", what, info.channels,
                 info.bitsPerSample, info.samplesPerSecond, info.seconds, FlagText(flags));
}

// Returns whether the wave was accepted, not whether it was heard: without audio output the result
// is still true. A wave that fails to parse returns before EndPlayer, so the sound under way goes
// on.
bool Play(const std::string& what, const std::vector<std::uint8_t>& wave, unsigned flags)
{
    SoundState& s = State();
    sWaveInfo info;
    std::size_t dataAt = 0;
    std::size_t dataBytes = 0;
    if (!ReadWave(wave, info, dataAt, dataBytes)) {
        spdlog::warn("Sound: {} is no PCM wave; nothing played", what);
        return false;
    }
    if (s.recording) {
        s.record.push_back("play " + what + FlagText(flags));
    }
    // A loop needs an asynchronous play; a synchronous one would never end.
    s.looping = (flags & snd::kLoop) != 0 && (flags & snd::kAsync) != 0;
    s.playing = (flags & snd::kAsync) != 0;
    s.EndPlayer();
    if ((flags & snd::kAsync) == 0) {
        if (!Output(wave, info, dataAt, dataBytes, false, nullptr)) {
            LogSilent(what, info, flags);
        }
        return true;
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    s.player.stop = stop;
    // The wave is captured by copy because the caller's bytes may go while the thread runs:
    // PlaySoundFile's vector is a local, and RegisterSoundResource can overwrite a table entry.
    s.player.thread = std::thread([wave, info, dataAt, dataBytes, what, flags, stop, loop = s.looping] {
        if (!Output(wave, info, dataAt, dataBytes, loop, stop.get())) {
            LogSilent(what, info, flags);
        }
    });
    return true;
}

} // namespace

bool ReadWaveInfo(const std::vector<std::uint8_t>& bytes, sWaveInfo& info)
{
    std::size_t dataAt = 0;
    std::size_t dataBytes = 0;
    return ReadWave(bytes, info, dataAt, dataBytes);
}

// Walks the chunks up to the first data chunk that follows a usable fmt chunk; a data chunk met
// earlier is skipped. info may be partly filled when the result is false, so use the outputs only
// on true.
bool ReadWave(const std::vector<std::uint8_t>& bytes, sWaveInfo& info, std::size_t& dataAt, std::size_t& dataBytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool haveFormat = false;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::size_t size = Le32(chunk + 4);
        // The loop condition keeps pos + 8 within the bytes, so this subtraction cannot wrap.
        if (size > bytes.size() - pos - 8) {
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            if (Le16(chunk + 8) != 1) {
                return false; // compressed: not PCM
            }
            info.channels = Le16(chunk + 10);
            info.samplesPerSecond = static_cast<int>(Le32(chunk + 12));
            info.bitsPerSample = Le16(chunk + 22);
            // A rate beyond the int range turns negative in the cast and is refused here, as are
            // zeros, which would otherwise be divisors below.
            haveFormat = info.channels > 0 && info.samplesPerSecond > 0 && info.bitsPerSample > 0;
        } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
            dataAt = pos + 8;
            dataBytes = size;
            // Bits round up to whole bytes: 2 channels of 12 bits make 2 * (19 / 8) = 4 bytes a
            // frame, so 176400 bytes at 44100 Hz last 1 second.
            const double frameBytes = info.channels * ((info.bitsPerSample + 7) / 8);
            info.seconds = static_cast<double>(size) / frameBytes / info.samplesPerSecond;
            return true;
        }
        // An odd chunk is followed by a pad byte that its size leaves out: size 5 moves pos by 8 +
        // 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return false;
}

std::vector<std::uint8_t> MakeToneWave(int channels, int bitsPerSample, int samplesPerSecond, double seconds,
                                       double frequency)
{
    // Any depth other than 16 is made as 8 bits.
    const int bytesPerSample = bitsPerSample == 16 ? 2 : 1;
    const auto frames = static_cast<std::uint32_t>(seconds * samplesPerSecond);
    const std::uint32_t dataBytes = frames * static_cast<std::uint32_t>(channels * bytesPerSample);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes, so 36 of the 44 header bytes count. One
    // 16-bit channel at 8000 Hz for 0.5 s has 4000 frames, 8000 data bytes and 8036 here.
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(channels));
    Put32(out, static_cast<std::uint32_t>(samplesPerSecond));
    Put32(out, static_cast<std::uint32_t>(samplesPerSecond * channels * bytesPerSample));
    Put16(out, static_cast<std::uint16_t>(channels * bytesPerSample));
    Put16(out, static_cast<std::uint16_t>(bytesPerSample * 8));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double v = std::sin(2.0 * std::numbers::pi * frequency * i / samplesPerSecond) * 0.5;
        for (int c = 0; c < channels; ++c) {
            if (bytesPerSample == 1) {
                // 8-bit samples are unsigned around 128, so half amplitude runs from 64 to 192;
                // 16-bit ones are signed around 0.
                out.push_back(static_cast<std::uint8_t>(128 + std::lround(v * 127)));
            } else {
                Put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
            }
        }
    }
    return out;
}

void RegisterSoundResource(int id, std::vector<std::uint8_t> wave)
{
    State().resources[id] = std::move(wave);
}

bool PlaySoundFile(const std::string& path, unsigned flags)
{
    std::string text;
    std::string why;
    if (!ReadUserFile(path, kMaxWaveBytes, text, why)) {
        spdlog::warn("Sound: {}; nothing played", why);
        return false;
    }
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return Play("file " + path, bytes, flags);
}

bool PlaySoundResource(int id, unsigned flags)
{
    const auto it = State().resources.find(id);
    if (it == State().resources.end()) {
        spdlog::warn("Sound: no built-in wave {}; nothing played", id);
        return false;
    }
    return Play("resource " + std::to_string(id), it->second, flags);
}

void StopSound()
{
    SoundState& s = State();
    if (s.recording) {
        s.record.push_back("stop");
    }
    if (s.playing) {
        spdlog::info("Sound: stopped");
    }
    s.EndPlayer();
    s.looping = false;
    s.playing = false;
}

bool IsSoundLooping()
{
    return State().looping;
}

// Switching either way empties the record, so read RecordedSounds before turning recording off.
void SetSoundRecording(bool on)
{
    State().recording = on;
    State().record.clear();
}

std::vector<std::string> RecordedSounds()
{
    return State().record;
}

} // namespace tw
