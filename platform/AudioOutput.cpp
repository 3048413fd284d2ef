/*
 * Plays interleaved PCM by handing it to ALSA in short blocking writes. Both public functions get
 * their device from OpenDefault, which applies the environment switch, opens and configures the
 * handle, and gives null when a step fails; whoever receives a handle must close it. PlayPcm looks
 * at the stop flag before each write and at the end either discards or plays out what is still
 * queued.
 */
#include "platform/AudioOutput.h"

#include <alsa/asoundlib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tw {

namespace {

// ALSA's library prints its own complaints to stderr; ours go to the log.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void InstallQuietHandler()
{
    // The handler is process-wide, so one installation is enough; it has to precede the first
    // open, which may already complain.
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsa); });
}

bool DisabledByEnvironment()
{
    const char* value = std::getenv("TIDEWELL_AUDIO");
    return value != nullptr && std::strcmp(value, "none") == 0;
}

void LogNoDevice(const char* why)
{
    // Only the first reason reaches the log; later calls stay silent even when theirs differs.
    static std::once_flag once;
    std::call_once(once, [why] { spdlog::info("Audio: no audio output ({})", why); });
}

snd_pcm_t* OpenDefault(const sPcmFormat& format)
{
    InstallQuietHandler();
    if (DisabledByEnvironment()) {
        LogNoDevice("TIDEWELL_AUDIO=none");
        return nullptr;
    }
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking so that a busy device fails instead of waiting.
    int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        LogNoDevice(snd_strerror(rc));
        return nullptr;
    }
    // Back to blocking mode: PlayPcm relies on writes that wait for room and on a drain that waits
    // for the end.
    snd_pcm_nonblock(pcm, 0);
    const snd_pcm_format_t sampleFormat = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // The 1 lets ALSA resample when the hardware lacks this rate; 200000 is the wanted latency in
    // microseconds, 0.2 s.
    rc = snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(format.channels),
                            static_cast<unsigned>(format.samplesPerSecond), 1, 200000);
    if (rc < 0) {
        spdlog::warn("Audio: the device refused {} channel(s), {} bits, {} Hz: {}", format.channels,
                     format.bitsPerSample, format.samplesPerSecond, snd_strerror(rc));
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

} // namespace

bool AudioOutputAvailable()
{
    snd_pcm_t* pcm = OpenDefault(sPcmFormat{});
    if (pcm == nullptr) {
        return false;
    }
    snd_pcm_close(pcm);
    return true;
}

bool PlayPcm(const sPcmFormat& format, const uint8_t* data, size_t bytes, const std::atomic<bool>* stop, bool loop)
{
    if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels < 1 || format.channels > 8) {
        spdlog::warn("Audio: {} bits, {} channel(s) cannot be played", format.bitsPerSample, format.channels);
        return false;
    }
    snd_pcm_t* pcm = OpenDefault(format);
    if (pcm == nullptr) {
        return false;
    }
    const size_t frameBytes = static_cast<size_t>(format.channels * (format.bitsPerSample / 8));
    // Small writes keep a stop request answered within a tenth of a second.
    const size_t chunkFrames = static_cast<size_t>(format.samplesPerSecond / 10 + 1);
    // Bytes after the last whole frame are not played: with 16-bit stereo a frame is 4 bytes, so
    // 10 bytes give 2 frames.
    const size_t allFrames = bytes / frameBytes;
    size_t frames = allFrames;
    const uint8_t* p = data;
    bool ok = true;
    // A loop needs a stop flag, or it would never end.
    loop = loop && stop != nullptr && allFrames > 0;
    while (frames > 0 && (stop == nullptr || !stop->load())) {
        const size_t n = std::min(frames, chunkFrames);
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, p, n);
        if (written < 0) {
            // Recovers from an underrun, a suspend or an interrupted call. Position and count have
            // not moved, so the same chunk is written again.
            written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
            if (written < 0) {
                spdlog::warn("Audio: playing failed: {}", snd_strerror(static_cast<int>(written)));
                ok = false;
                break;
            }
            continue;
        }
        p += static_cast<size_t>(written) * frameBytes;
        frames -= static_cast<size_t>(written);
        // Rewinding without draining keeps the device fed, so the passes join.
        if (frames == 0 && loop) {
            frames = allFrames;
            p = data;
        }
    }
    // Drop throws away queued sound so that a stop is prompt; it still counts as success.
    if (stop != nullptr && stop->load()) {
        snd_pcm_drop(pcm);
    } else if (ok) {
        snd_pcm_drain(pcm);
    }
    snd_pcm_close(pcm);
    return ok;
}

} // namespace tw
