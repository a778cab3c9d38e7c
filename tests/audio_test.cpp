// The generated sounds, decoded the way the window backend loads them: whole, into a chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/media/audio.h"

namespace {

// The loudest sample of frames [from, from + count) of interleaved stereo.
int peakOf(const std::int16_t* s, size_t from, size_t count) {
  int peak = 0;
  for (size_t i = 2 * from; i < 2 * (from + count); ++i) peak = std::max(peak, std::abs(s[i]));
  return peak;
}

TEST(AudioAssets, DecodeToTheLengthsAndLevelsTheGameNeeds) {
  struct Case {
    const char* file;
    double minSeconds, maxSeconds;
    bool loops;
  };
  const Case cases[] = {
      {"audio/Vexil.mp3", 30, 120, true},
      {"audio/Vexil2.mp3", 30, 120, true},
      {"audio/sidestick01.mp3", 0.01, 0.1, false},
  };
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(VEXIL_ASSET_DIR) + "/" + c.file;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "expected the build to make " << path;
    std::string error;
    const auto sound = plat::decodeSound(path, error);
    ASSERT_TRUE(sound) << "expected SDL_mixer to decode it, came: " << error;
    const std::int16_t* s = sound->samples.data();
    const size_t frames = sound->samples.size() / 2;
    const double seconds = static_cast<double>(frames) / sound->rate;
    EXPECT_GE(seconds, c.minSeconds)
        << "expected at least " << c.minSeconds << " s, came " << seconds;
    EXPECT_LE(seconds, c.maxSeconds)
        << "expected at most " << c.maxSeconds << " s, came " << seconds;

    // Between -12 and -1 dBFS: audible at the channel volumes, and never clipped.
    const int peak = peakOf(s, 0, frames);
    EXPECT_GE(peak, 8231) << "expected a peak of at least -12 dBFS, came " << peak << " of 32767";
    EXPECT_LE(peak, 29204) << "expected a peak of at most -1 dBFS, came " << peak << " of 32767";

    if (c.loops && frames > 2 * 220) {
      // Encoder delay or padding left in the decoded sound is a stretch of silence at an end,
      // heard as a gap each time the loop comes round; the music itself never falls silent.
      const size_t edge = 220;  // 5 ms
      EXPECT_GE(peakOf(s, 0, edge), 328) << "expected sound in the first 5 ms, the loop point";
      EXPECT_GE(peakOf(s, frames - edge, edge), 328) << "expected sound in the last 5 ms";
    }
  }
}

// Loads are decoded behind the game's thread: a file that is there loads, a missing one does
// not, a sound played before its decode is done still plays, and one still decoding when the
// audio goes is freed with it.
TEST(AudioAssets, LoadsDecodeBehindTheGameAndPlayWhenAsked) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    plat::MixerAudio audio(nullptr);
    ASSERT_TRUE(audio.ok());
    audio.root = VEXIL_ASSET_DIR;
    EXPECT_TRUE(audio.load("audio/Vexil2.mp3"));
    EXPECT_TRUE(audio.load("audio/sidestick01.mp3"));
    EXPECT_FALSE(audio.load("audio/none.mp3"));
    EXPECT_EQ(audio.play("audio/sidestick01.mp3", 3, 0), 3);
    EXPECT_TRUE(audio.load("audio/sidestick01.mp3")) << "loaded already";
    EXPECT_TRUE(audio.load("audio/Vexil.mp3"));
  }
}

// The songs are streamed, not held decoded (each would take some 20 MB), and the game's calls
// on their channel reach them as they reach any sound: a pause, a resume, a stop, another
// sound played there, and the end of every sound.
TEST(AudioAssets, SongsStreamOnTheirChannel) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  plat::MixerAudio audio(nullptr);
  ASSERT_TRUE(audio.ok());
  audio.root = VEXIL_ASSET_DIR;
  ASSERT_TRUE(audio.load("audio/Vexil.mp3"));
  ASSERT_TRUE(audio.load("audio/Vexil2.mp3"));
  ASSERT_TRUE(audio.load("audio/sidestick01.mp3"));
  audio.setVolume(1, 0.5);
  audio.play("audio/Vexil.mp3", 1, -1);
  EXPECT_TRUE(audio.streaming(1)) << "the menu's song streams";
  EXPECT_NEAR(audio.streamVolume(), 0.5, 0.01) << "at its channel's volume";
  audio.setVolume(1, 0);
  EXPECT_EQ(audio.streamVolume(), 0) << "the sound switched off silences it";
  audio.play("audio/sidestick01.mp3", 3, 0);
  EXPECT_TRUE(audio.streaming(1)) << "a click on another channel leaves the song";
  EXPECT_FALSE(audio.streaming(3)) << "the click is no song";
  audio.pause(3);
  EXPECT_TRUE(audio.streaming(1));
  audio.pause(1);
  EXPECT_FALSE(audio.streaming(1)) << "paused";
  audio.resume(1);
  EXPECT_TRUE(audio.streaming(1));
  audio.stopAll();
  EXPECT_FALSE(audio.streaming(1)) << "stopping all stops the song";
  audio.play("audio/Vexil2.mp3", 2, -1);
  EXPECT_TRUE(audio.streaming(2)) << "the game's song";
  audio.stop(1);
  EXPECT_TRUE(audio.streaming(2)) << "another channel stopped";
  audio.play("audio/sidestick01.mp3", 2, 0);
  EXPECT_FALSE(audio.streaming(2)) << "a sound played on the song's channel replaces it";
  audio.play("audio/Vexil.mp3", 1, -1);
  audio.stop(1);
  EXPECT_FALSE(audio.streaming(1));
}

// A backend that decodes elsewhere (the page's browser) hands each sound in when it comes.
class DecodedLater : public plat::MixerAudio {
 public:
  using MixerAudio::MixerAudio;
  void deliver(const std::string& path) {
    asked_.erase(path);
    arrived(path, nullptr);  // SDL_mixer decodes the file
  }

 protected:
  bool decode(const std::string& path, const std::string&) override {
    asked_.insert(path);
    return true;
  }
  bool decodingElsewhere(const std::string& path) const override { return asked_.count(path); }

 private:
  std::set<std::string> asked_;
};

// A sound played before its decode comes starts then on its channel, as the game left the
// channel meanwhile: playing, paused, or stopped; the game's thread never waits for it.
TEST(AudioAssets, ASoundDecodedElsewhereStartsWhenItComes) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  struct Case {
    const char* name;
    void (*meanwhile)(plat::MixerAudio&);
    bool plays;
  };
  const Case cases[] = {
      {"left playing", [](plat::MixerAudio&) {}, true},
      {"paused", [](plat::MixerAudio& a) { a.pause(3); }, false},
      {"paused and resumed",
       [](plat::MixerAudio& a) {
         a.pause(3);
         a.resume(3);
       },
       true},
      {"stopped", [](plat::MixerAudio& a) { a.stop(3); }, false},
      {"all stopped", [](plat::MixerAudio& a) { a.stopAll(); }, false},
      {"another channel stopped", [](plat::MixerAudio& a) { a.stop(4); }, true},
  };
  const std::string click = "audio/sidestick01.mp3";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedLater audio(nullptr);
    ASSERT_TRUE(audio.ok());
    audio.root = VEXIL_ASSET_DIR;
    ASSERT_TRUE(audio.load(click));
    audio.play(click, 3, -1);
    EXPECT_FALSE(audio.playing(3)) << "nothing to play before it comes";
    c.meanwhile(audio);
    audio.deliver(click);
    EXPECT_EQ(audio.playing(3), c.plays);
    EXPECT_FALSE(audio.playing(4));
    audio.stop(3);
    audio.play(click, 3, -1);
    EXPECT_TRUE(audio.playing(3)) << "once come it plays at once";
  }
}

}  // namespace
