// The sound player through ALSA: the default device is ALSA's file plug-in
// (the user's ALSA configuration in a private HOME), so what would sound is
// read back from a file.
#include "platform/ui/SoundPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

size_t FileSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

TEST(SoundPlayer, PlaysThroughTheDefaultDeviceAndStops)
{
    const std::string home = std::getenv("TIDEWELL_HOME");
    const std::string raw = home + "/played.raw";
    std::ofstream(home + "/.asoundrc") << "pcm.!default { type file; slave.pcm \"null\"; file \"" << raw
                                       << "\"; format \"raw\" }\n";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("TIDEWELL_AUDIO");

    // A synchronous play returns when every sample is out.
    tw::RegisterSoundResource(7, tw::MakeToneWave(1, 16, 8000, 0.25, 440.0));
    ASSERT_TRUE(tw::PlaySoundResource(7, tw::snd::kSync));
    EXPECT_EQ(FileSize(raw), 2u * 2000u);

    // A looped play goes on until stopped, on its own thread.
    tw::SetSoundRecording(true);
    ASSERT_TRUE(tw::PlaySoundResource(7, tw::snd::kAsync | tw::snd::kLoop));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FileSize(raw) < 2u * 6000u && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(FileSize(raw), 2u * 6000u) << "the loop played on";
    EXPECT_TRUE(tw::IsSoundLooping());
    tw::StopSound();
    EXPECT_FALSE(tw::IsSoundLooping());
    EXPECT_EQ(tw::RecordedSounds(), (std::vector<std::string>{"play resource 7 async loop", "stop"}));
    tw::SetSoundRecording(false);
}

} // namespace
