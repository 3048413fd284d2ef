/*
 * Turns queued SSML texts into 16-bit samples with eSpeak NG, then plays them or writes them as a
 * WAV file. The public functions forward to one CSpeaker, whose thread takes the texts in order.
 * The thread picks up a text and the wave path under m_mutex, but synthesises and plays with it
 * released, so callers can go on queueing meanwhile.
 */
#include "platform/Speech.h"

#include "platform/UserFile.h"
#include "platform/AudioOutput.h"

#include <espeak-ng/speak_lib.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tw {

namespace {

// The samples of the text being synthesised; the engine's callback runs on
// the speech thread only.
std::vector<int16_t>* g_samples = nullptr;

// The engine passes a null wav at the end of a synthesis, which adds nothing here. Returning 0
// lets it go on; 1 would stop it.
int CollectSamples(short* wav, int count, espeak_EVENT*)
{
    if (wav != nullptr && count > 0 && g_samples != nullptr) {
        g_samples->insert(g_samples->end(), wav, wav + count);
    }
    return 0;
}

// Lowest byte first, whatever the host's byte order, as WAV requires: 36 becomes 24 00 00 00 in
// hex.
void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void Put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// Builds a 44-byte header for mono 16-bit PCM, followed by the samples. The RIFF size leaves out
// its own first 8 bytes, hence 36 plus the data: 1000 samples give 2000 data bytes and a RIFF size
// of 2036.
bool WriteWave(const std::string& path, const std::vector<int16_t>& samples, int rate)
{
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate * 2));
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (int16_t s : samples) {
        Put16(out, static_cast<uint16_t>(s));
    }
    std::string why;
    return WriteUserFile(path, out, false, why);
}

class CSpeaker {
public:
    static CSpeaker& Instance()
    {
        // The log is made first so that it is destroyed last at exit: the
        // queue thread, joined when the speaker goes, may still write to it.
        static const bool logFirst = spdlog::default_logger_raw() != nullptr;
        (void)logFirst;
        static CSpeaker speaker;
        return speaker;
    }

    ~CSpeaker()
    {
        // The atomic flag is for a playback under way, which runs without the mutex. m_quit is set
        // under the mutex, so the thread cannot miss the wake-up between testing its condition and
        // going to sleep.
        m_quitting = true;
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void Queue(const std::string& ssml)
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting.size() >= kMaxSpeechWaiting) {
            spdlog::warn("Speech: {} texts wait; the oldest is dropped unspoken", m_waiting.size());
            m_waiting.pop_front();
        }
        m_waiting.push_back(ssml);
        // Tested under the mutex, so two first callers cannot both start a thread; assigning to a
        // std::thread that is still joinable ends the program.
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_all();
    }

    void SetWaveFile(const std::string& path)
    {
        // Takes effect with the next text taken from the queue; the one being spoken keeps its own
        // copy of the path.
        std::lock_guard lock(m_mutex);
        m_waveFile = path;
    }

    bool WaitIdle(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // An empty queue is not enough, since the last text has already left it while being
        // spoken. If nothing was ever queued, this returns true at once.
        return m_idle.wait_for(lock, timeout, [this] { return m_waiting.empty() && !m_busy; });
    }

    size_t Spoken()
    {
        std::lock_guard lock(m_mutex);
        return m_spoken;
    }

private:
    void Run()
    {
        // Runs before the mutex is taken, so a slow engine start does not hold up Queue. The
        // result is the sample rate in Hz, or negative on failure, and later steps use its sign to
        // tell whether there is an engine.
        int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        if (rate > 0) {
            espeak_SetSynthCallback(CollectSamples);
        } else {
            spdlog::warn("Speech: the speech engine did not start; texts are logged only");
        }
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_waiting.empty(); });
            // Quitting comes before the queue: texts still waiting are left unspoken.
            if (m_quit) {
                break;
            }
            const std::string text = m_waiting.front();
            m_waiting.pop_front();
            const std::string waveFile = m_waveFile;
            // Set before the mutex is released, so WaitIdle cannot find the queue empty and the
            // thread idle between taking a text and speaking it.
            m_busy = true;
            lock.unlock();
            SpeakOne(text, waveFile, rate);
            lock.lock();
            m_busy = false;
            ++m_spoken;
            m_idle.notify_all();
        }
        if (rate > 0) {
            espeak_Terminate();
        }
    }

    void SpeakOne(const std::string& text, const std::string& waveFile, int rate)
    {
        std::vector<int16_t> samples;
        if (rate > 0) {
            Synthesise(text, rate, samples);
        }
        // With a wave path set the text is never played, even when the file cannot be written.
        if (!waveFile.empty()) {
            if (rate <= 0 || !WriteWave(waveFile, samples, rate)) {
                spdlog::warn("Speech: cannot write \"{}\"", waveFile);
            }
            return;
        }
        const sPcmFormat format{1, 16, rate};
        if (rate <= 0 ||
            !PlayPcm(format, reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2, &m_quitting)) {
            spdlog::info("Speech: no audio output; not spoken: {}", text);
        }
    }

    // A top-level break element becomes exactly that much silence: the
    // parts between breaks are synthesised one by one (the engine's own
    // breaks blend into the voice's pauses and come out a little short).
    static void Synthesise(const std::string& ssml, int rate, std::vector<int16_t>& samples)
    {
        std::string body = ssml;
        // The outer element is taken off because each part gets its own below.
        if (body.rfind(kSpeakOpen, 0) == 0 && body.ends_with(kSpeakClose)) {
            body = body.substr(std::strlen(kSpeakOpen), body.size() - std::strlen(kSpeakOpen) - std::strlen(kSpeakClose));
        }
        g_samples = &samples;
        size_t pos = 0;
        for (;;) {
            // For Hi<break time="500ms"/>there, at is 2 and close is 18: "Hi" is synthesised, then
            // the silence is added, and pos moves to 23, where "there" begins. A break without the
            // expected ending stays in the last part and goes to the engine as it is.
            const size_t at = body.find(kBreakOpen, pos);
            const size_t close = at == std::string::npos ? std::string::npos : body.find(kBreakClose, at);
            const std::string part = body.substr(pos, close == std::string::npos ? std::string::npos : at - pos);
            if (part.find_first_not_of(" \t\r\n") != std::string::npos) {
                const std::string piece = kSpeakOpen + part + kSpeakClose;
                // The size includes the terminating NUL. In synchronous mode the call returns
                // after the callback has received the samples, so they land before the silence
                // added next.
                espeak_Synth(piece.c_str(), piece.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML,
                             nullptr, nullptr);
            }
            if (close == std::string::npos) {
                break;
            }
            // strtol stops at the "m" of "ms". The lower bound keeps a negative number from
            // becoming a huge size_t below.
            const long msec = std::clamp(std::strtol(body.c_str() + at + std::strlen(kBreakOpen), nullptr, 10), 0L,
                                         kMaxBreakMs);
            // At 22050 Hz, 500 ms gives 500 * 22050 / 1000 = 11025 zero samples.
            samples.insert(samples.end(), static_cast<size_t>(msec) * static_cast<size_t>(rate) / 1000, 0);
            pos = close + std::strlen(kBreakClose);
        }
        g_samples = nullptr;
    }

    static constexpr const char* kSpeakOpen = "<speak>";
    static constexpr const char* kSpeakClose = "</speak>";
    static constexpr const char* kBreakOpen = "<break time=\"";
    static constexpr const char* kBreakClose = "ms\"/>";
    static constexpr long kMaxBreakMs = 60000;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::string> m_waiting;
    std::string m_waveFile;
    std::thread m_thread;
    std::atomic<bool> m_quitting{false};
    bool m_quit = false;
    bool m_busy = false;
    size_t m_spoken = 0;
};

} // namespace

void Speak(const std::string& ssml)
{
    CSpeaker::Instance().Queue(ssml);
}

void SetSpeechWaveFile(const std::string& path)
{
    CSpeaker::Instance().SetWaveFile(path);
}

bool WaitSpeechIdle(std::chrono::milliseconds timeout)
{
    return CSpeaker::Instance().WaitIdle(timeout);
}

size_t SpokenCount()
{
    return CSpeaker::Instance().Spoken();
}

} // namespace tw
