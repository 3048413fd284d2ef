// Speech: SSML text spoken by the speech engine on one queue thread, through
// the same audio output as the sounds (AudioOutput.h).
//
// Speak queues a text and returns at once; the thread speaks the texts one
// after the other. A break element at the top level ("<break
// time=\"2500ms\"/>", at most a minute) gives exactly that much silence.
// At most kMaxSpeechWaiting texts wait: a further one drops the oldest
// waiting text, with a log line. Without an audio device a text
// is logged instead of spoken; SetSpeechWaveFile sends the speech to a WAV
// file instead (each text spoken replaces the file). The thread starts with
// the first text and ends when the process does. Any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tw {

inline constexpr size_t kMaxSpeechWaiting = 32;

void Speak(const std::string& ssml);

// Empty: the audio device again.
void SetSpeechWaveFile(const std::string& path);

// Waits until no text waits or is being spoken; false on time-out.
bool WaitSpeechIdle(std::chrono::milliseconds timeout);

// Texts spoken (or logged, or written) since the process started.
size_t SpokenCount();

} // namespace tw
