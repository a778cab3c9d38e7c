// Sound on SDL_mixer, for the window and the page alike.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/trace.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace plat {

// Audio channels on SDL_mixer. Short sounds are decoded whole when loaded; a song (a file
// of kStreamFrom bytes or more) is streamed, decoded as it plays, since whole it would hold
// some 20 MB. Only one song plays at a time, on the channel it was last played on; SDL_mixer
// loops it without a gap.
class MixerAudio : public Audio {
 public:
  // decodeBehind: loads are decoded on a thread of their own; without, where they are asked.
  explicit MixerAudio(Trace* trace, bool decodeBehind = true);
  ~MixerAudio() override;
  bool ok() const { return open_; }
  bool load(const std::string& path) override;
  int play(const std::string& path, int channel, int loops) override;
  void setVolume(int channel, double volume) override;
  double volume(int channel) const override;
  void pause(int channel) override;
  void resume(int channel) override;
  void stop(int channel) override;
  void stopAll() override;
  // Where the files named by the game are found.
  std::string root;
  // Whether a song streams on the channel now, unpaused, and at what volume from 0 to 1.
  bool streaming(int channel) const;
  double streamVolume() const;
  // Whether a short sound plays on the channel now, unpaused.
  bool playing(int channel) const;

 protected:
  // Starts decoding a load (`full` is where the file is): on a thread of its own, or here
  // without one. A backend that decodes elsewhere says so in `decodingElsewhere` until it
  // hands the sound to `arrived`.
  virtual bool decode(const std::string& path, const std::string& full);
  virtual bool decodingElsewhere(const std::string& path) const;
  // A sound decoded elsewhere, now the mixer's (none: SDL_mixer decodes the file itself);
  // the channels that asked for it meanwhile start it.
  void arrived(const std::string& path, Mix_Chunk* chunk);

 private:
  static constexpr std::uintmax_t kStreamFrom = 128 * 1024;
  Mix_Chunk* chunk(const std::string& path);
  Mix_Music* song(const std::string& path);
  void emit(const std::string& command, int channel, const std::string& file);
  Trace* trace_;
  bool behind_;
  bool open_ = false;
  std::map<std::string, Mix_Chunk*> chunks_;
  // A song takes tens of milliseconds to decode: loads are decoded behind the game's thread,
  // one at a time, and a sound played before its decode is done waits for it.
  struct Decoded {
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    std::string error;
  };
  std::map<std::string, Mix_Music*> songs_;
  int songChannel_ = 0;  // where the song plays; 0: none
  std::map<std::string, std::shared_future<Decoded>> decoding_;
  std::shared_ptr<std::mutex> decoder_ = std::make_shared<std::mutex>();
  std::map<int, double> volumes_;
  // A sound played while it is decoded elsewhere starts on its channel when it comes, unless
  // stopped meanwhile; the game's thread never waits for it.
  struct Wanted {
    std::string path;
    int loops = 0;
    bool paused = false;
  };
  std::map<int, Wanted> wanted_;
};

// A sound as MixerAudio holds it once loaded: decoded whole to interleaved 16-bit stereo.
struct DecodedSound {
  int rate = 0;                       // frames a second
  std::vector<std::int16_t> samples;  // left, right, left, ...
};

// Decodes a sound file the way MixerAudio loads it, on the audio driver the environment names
// (SDL_AUDIODRIVER=dummy plays nothing); none, with the reason in `error`, if it cannot.
std::optional<DecodedSound> decodeSound(const std::string& file, std::string& error);

}  // namespace plat
