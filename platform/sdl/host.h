#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/services.h"
#include "platform/trace.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;
struct SDL_Window;

namespace plat {

// Audio channels on SDL_mixer. Short sounds are decoded whole when loaded; a song (a file
// of kStreamFrom bytes or more) is streamed, decoded as it plays, since whole it would hold
// some 20 MB. Only one song plays at a time, on the channel it was last played on; SDL_mixer
// loops it without a gap.
class MixerAudio : public Audio {
 public:
  MixerAudio(Trace* trace);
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

 private:
  static constexpr std::uintmax_t kStreamFrom = 128 * 1024;
  Mix_Chunk* chunk(const std::string& path);
  Mix_Music* song(const std::string& path);
  void emit(const std::string& command, int channel, const std::string& file);
  Trace* trace_;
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
};

// A sound as MixerAudio holds it once loaded: decoded whole to interleaved 16-bit stereo.
struct DecodedSound {
  int rate = 0;                       // frames a second
  std::vector<std::int16_t> samples;  // left, right, left, ...
};

// Decodes a sound file the way MixerAudio loads it, on the audio driver the environment names
// (SDL_AUDIODRIVER=dummy plays nothing); none, with the reason in `error`, if it cannot.
std::optional<DecodedSound> decodeSound(const std::string& file, std::string& error);

// Host services of the window: message boxes, the browser, console lines on stdout.
class SdlSystem : public System {
 public:
  explicit SdlSystem(Trace* trace) : trace_(trace) {}
  void console(const std::string& line) override;
  // Alerts wait for the loop: a message box never opens inside an event.
  void showAlert(Alert alert) override { pending_.push_back(std::move(alert)); }
  void openUrl(const std::string& url) override;
  void requestExit() override;
  bool exitRequested() const override { return exit_; }
  bool tcpConnect(const std::string& host, int port, int timeoutMs) override {
    return tcpConnectWithTimeout(host, port, timeoutMs);
  }
  std::int64_t unixSeconds() const override;
  // The wall clock, whatever the game is shown.
  static std::int64_t wallSeconds();
  void setFullscreen(bool on) override;
  CalendarDay localDay(std::int64_t unixSeconds) const override;
  // Shows the alerts asked for since the last call, one after the other. In a browser the
  // page's dialog shows them instead, without holding the loop: each call runs the answer
  // that came in and opens the next.
  void showPendingAlerts(SDL_Window* parent);
#ifdef __EMSCRIPTEN__
  // Whether the page's dialog is open.
  bool alertOpen() const {
    return open_.has_value();
  }
#endif

  // The window that goes full screen.
  SDL_Window* window = nullptr;
  // While a run is recorded, the calendar the game sees, moved once a round.
  std::optional<std::int64_t> heldDate;
  // Told the button of each alert answered, before the app hears of it.
  std::function<void(int)> onAnswered;
  // While a replay plays, an alert waits for the answer it had, given here.
  bool replaying = false;
  std::deque<int> replayAnswers;

 private:
  Trace* trace_;
  std::deque<Alert> pending_;
#ifdef __EMSCRIPTEN__
  std::optional<Alert> open_;
#endif
  bool exit_ = false;
};

// What SDL knows of the machine, as the game asks it: platform, locale and language.
DeviceInfo desktopDevice();

}  // namespace plat
