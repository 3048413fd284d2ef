// PCM output through ALSA's default device (on a desktop ALSA's plug-in
// passes it on to the sound server). The sounds and the speech of the
// programs share it.
//
// PlayPcm blocks until the samples have been played (with loop, again and
// again without a gap until the stop flag is raised), the stop flag was
// raised, or the device failed; it returns false at once when there is no
// audio device (a server, CI), with one log line per process. Any thread;
// each call opens the device for itself, so two plays may overlap where the
// device mixes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tw {

struct sPcmFormat {
    int channels = 1;
    int bitsPerSample = 16; // 8 (unsigned) or 16 (signed little-endian)
    int samplesPerSecond = 22050;
};

bool PlayPcm(const sPcmFormat& format, const uint8_t* data, size_t bytes, const std::atomic<bool>* stop = nullptr,
             bool loop = false);

// False when the environment says there is no audio output
// (TIDEWELL_AUDIO=none) or the default device cannot be opened.
bool AudioOutputAvailable();

} // namespace tw
