// Sounds: a wave file, or a wave built into the program under a resource
// id, played synchronously (the call returns when the sound ended),
// asynchronously or looped until stopped; a new play replaces the one
// playing. Waves are checked before they play: a file that is missing or no
// PCM wave is refused (false), with a log line.
//
// Sounds go out through ALSA's default device (platform/AudioOutput.h); an
// asynchronous or looped play runs on a player thread of its own, which the
// next play or a stop ends. Without an audio device (a server, CI) each play
// is logged instead (what would sound, for how long) and a synchronous play
// returns at once. The recording switch (tests) also keeps each play and
// stop as a line: "play file <path> [async] [loop]", "play resource <id>
// ...", "stop". UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tw {

namespace snd {
constexpr unsigned kSync = 0x0000;
constexpr unsigned kAsync = 0x0001;
constexpr unsigned kLoop = 0x0008;
} // namespace snd

struct sWaveInfo {
    int channels = 0;
    int bitsPerSample = 0;
    int samplesPerSecond = 0;
    double seconds = 0.0;
};

// The format of a RIFF PCM wave; false for anything else.
bool ReadWaveInfo(const std::vector<std::uint8_t>& bytes, sWaveInfo& info);
// The same, and where the samples lie in the bytes.
bool ReadWave(const std::vector<std::uint8_t>& bytes, sWaveInfo& info, std::size_t& dataAt, std::size_t& dataBytes);
// A PCM wave of a sine tone with the given format (8 or 16 bits).
std::vector<std::uint8_t> MakeToneWave(int channels, int bitsPerSample, int samplesPerSecond, double seconds,
                                       double frequency);

// The program's built-in waves by resource id.
void RegisterSoundResource(int id, std::vector<std::uint8_t> wave);

bool PlaySoundFile(const std::string& path, unsigned flags);
bool PlaySoundResource(int id, unsigned flags);
// Stops a looping or asynchronous sound; nothing when none plays.
void StopSound();
bool IsSoundLooping();

void SetSoundRecording(bool on);
std::vector<std::string> RecordedSounds();

} // namespace tw
