// Audio output and speech through ALSA: the default device is made ALSA's
// file plug-in (over its null device) by the user's ALSA configuration in a
// private HOME, so the samples that would sound are read back from a file.
#include "platform/AudioOutput.h"
#include "platform/Speech.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes ALSA's default device write raw samples to the returned file. ALSA
// reads its configuration once per process, so this comes first.
std::string DefaultDeviceToFile()
{
    const std::string home = std::getenv("TIDEWELL_HOME");
    const std::string raw = home + "/played.raw";
    std::ofstream(home + "/.asoundrc") << "pcm.!default { type file; slave.pcm \"null\"; file \"" << raw
                                       << "\"; format \"raw\" }\n";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("TIDEWELL_AUDIO");
    return raw;
}

TEST(AudioOutput, SamplesReachTheDefaultDevice)
{
    const std::string raw = DefaultDeviceToFile();
    ASSERT_TRUE(tw::AudioOutputAvailable());
    std::vector<int16_t> samples(22050 / 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(i * 7);
    }
    ASSERT_TRUE(tw::PlayPcm({1, 16, 22050}, reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2));
    const std::string played = ReadAll(raw);
    ASSERT_EQ(played.size(), samples.size() * 2);
    EXPECT_EQ(played.compare(0, played.size(), reinterpret_cast<const char*>(samples.data()), played.size()), 0);

    // A raised stop flag ends the play before the samples are out.
    std::atomic<bool> stop{true};
    std::filesystem::remove(raw);
    EXPECT_TRUE(tw::PlayPcm({1, 16, 22050}, reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2, &stop));
    EXPECT_LT(ReadAll(raw).size(), samples.size() * 2);
}

TEST(AudioOutput, SpeechIsSpokenThroughTheSameDevice)
{
    const std::string raw = DefaultDeviceToFile();
    const size_t before = tw::SpokenCount();
    tw::Speak("<speak>Alert for <say-as interpret-as=\"characters\">IBM</say-as><break time=\"500ms\"/>done</speak>");
    ASSERT_TRUE(tw::WaitSpeechIdle(std::chrono::seconds(30)));
    EXPECT_EQ(tw::SpokenCount(), before + 1);
    // Half a second of silence alone is 11025 samples at the engine's rate.
    EXPECT_GT(ReadAll(raw).size(), 2u * 11025u);
}

TEST(AudioOutput, NoDeviceRefusesAtOnce)
{
    ::setenv("TIDEWELL_AUDIO", "none", 1);
    const int16_t samples[4] = {1, 2, 3, 4};
    EXPECT_FALSE(tw::AudioOutputAvailable());
    EXPECT_FALSE(tw::PlayPcm({1, 16, 22050}, reinterpret_cast<const uint8_t*>(samples), sizeof samples));
}

} // namespace
