/*
 * Gives the app sound, date, window, console, links, alerts and a device description through SDL.
 * On desktop load decodes in the background and play waits for the result; short sounds go to
 * mixer channels, while large files stream as the one song, whose channel is kept in songChannel_.
 * Without an audio device, calls are still traced but play nothing. Alerts queue up for
 * showPendingAlerts, which blocks on desktop and spreads over several calls on the web.
 */
#include "platform/sdl/host.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#ifdef __EMSCRIPTEN__
#include "platform/web/page.h"
#endif

namespace plat {

MixerAudio::MixerAudio(Trace* trace) : trace_(trace) {
  // A failure leaves open_ false, and the playback methods test it before they touch the mixer.
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "audio: no device (%s); playing silently\n", Mix_GetError());
    return;
  }
  Mix_AllocateChannels(8);
  open_ = true;
}

MixerAudio::~MixerAudio() {
  // get waits for decodes still running, which must end before the mixer closes. A result leaves
  // decoding_ when chunk or song takes it over, so nothing is freed twice.
  for (auto& [path, d] : decoding_) {
    if (Mix_Chunk* c = d.get().chunk) Mix_FreeChunk(c);
    if (Mix_Music* m = d.get().music) Mix_FreeMusic(m);
  }
  if (open_) Mix_HaltChannel(-1);
  if (open_) Mix_HaltMusic();
  for (auto& [path, c] : chunks_) Mix_FreeChunk(c);
  for (auto& [path, m] : songs_) Mix_FreeMusic(m);
  if (open_) Mix_CloseAudio();
}

void MixerAudio::emit(const std::string& command, int channel, const std::string& file) {
  if (!trace_) return;
  nlohmann::json f = {{"command", command}};
  if (channel > 0) {
    f["channel"] = channel;
    f["volume"] = volume(channel);
  }
  if (!file.empty()) f["file"] = file;
  trace_->emit("sound", std::move(f));
}

namespace {

bool streamed(const std::string& full, std::uintmax_t from) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(full, ec);
  return !ec && size >= from;
}

}  // namespace

Mix_Chunk* MixerAudio::chunk(const std::string& path) {
  if (!open_) return nullptr;
  auto it = chunks_.find(path);
  if (it != chunks_.end()) return it->second;
  const std::string full = root.empty() ? path : root + "/" + path;
  Decoded d;
  if (auto pending = decoding_.find(path); pending != decoding_.end()) {
    d = pending->second.get();
    decoding_.erase(pending);
  } else {
    // The background tasks take the same lock, so files are decoded one at a time.
    const std::lock_guard<std::mutex> one(*decoder_);
    d.chunk = Mix_LoadWAV(full.c_str());
    if (!d.chunk) d.error = Mix_GetError();
  }
  if (!d.chunk) std::fprintf(stderr, "audio: cannot load %s: %s\n", full.c_str(), d.error.c_str());
  // A failed load is stored as null, so it is reported once and not tried again.
  chunks_[path] = d.chunk;
  return d.chunk;
}

// Starts no decode, unlike chunk: a path with no pending result gives null, as does a failed one.
// Call it just for a path known to be a song, since it takes the result out of decoding_ and keeps
// the music alone.
Mix_Music* MixerAudio::song(const std::string& path) {
  if (auto it = songs_.find(path); it != songs_.end()) return it->second;
  auto pending = decoding_.find(path);
  if (pending == decoding_.end()) return nullptr;
  const Decoded d = pending->second.get();
  decoding_.erase(pending);
  if (!d.music) std::fprintf(stderr, "audio: cannot load %s: %s\n", path.c_str(), d.error.c_str());
  songs_[path] = d.music;
  return d.music;
}

bool MixerAudio::load(const std::string& path) {
  emit("load", 0, path);
  if (!open_) return false;
  if (auto it = chunks_.find(path); it != chunks_.end()) return it->second != nullptr;
#ifdef __EMSCRIPTEN__
  return chunk(path) != nullptr;
#else
  const std::string full = root.empty() ? path : root + "/" + path;
  if (songs_.count(path)) return songs_[path] != nullptr;
  if (!decoding_.count(path)) {
    const bool stream = streamed(full, kStreamFrom);
    // The task copies what it needs and touches no member, so the maps stay with the calling
    // thread. The future is shared because play looks at the result before song or chunk reads it
    // again, and a plain future gives its result once.
    decoding_[path] = std::async(std::launch::async, [full, stream, decoder = decoder_] {
                        const std::lock_guard<std::mutex> one(*decoder);
                        Decoded d;
                        if (stream) {
                          d.music = Mix_LoadMUS(full.c_str());
                          // Taken on this thread, since the caller cannot see it later, and before
                          // the cleanup below frees it.
                          if (!d.music) d.error = Mix_GetError();
                        } else {
                          d.chunk = Mix_LoadWAV(full.c_str());
                          if (!d.chunk) d.error = Mix_GetError();
                        }
                        // SDL keeps its error text per thread and frees it only for threads
                        // of its own.
                        SDL_TLSCleanup();
                        return d;
                      }).share();
  }
  // While the decode is pending this tells that the file exists, not that it decodes. Once play
  // has met a failed decode, later loads of the path return false.
  std::error_code ec;
  return std::filesystem::is_regular_file(full, ec);
#endif
}

// Returns the channel even when nothing plays, so the result is no sign of success.
int MixerAudio::play(const std::string& path, int channel, int loops) {
  emit("play", channel, path);
  if (!open_) return channel;
  // The song runs outside the mixer's channels, so a new sound on its channel would not replace it
  // by itself.
  if (channel == songChannel_) {
    Mix_HaltMusic();
    songChannel_ = 0;
  }
  bool isSong = songs_.count(path) > 0;
  if (!isSong) {
    // Whether the file is a song is known once its decode ends, so a play soon after load may wait
    // here.
    if (auto pending = decoding_.find(path); pending != decoding_.end())
      isSong = pending->second.get().music != nullptr;
  }
  if (isSong) {
    Mix_Music* m = song(path);
    if (!m) return channel;
    // The song takes the channel over from a short sound. There is one music stream, so starting
    // it also ends a song playing on another channel.
    Mix_HaltChannel(channel);
    // The music has a volume of its own: 0.5 becomes 64 of 128, and 1.5 is held at 128.
    Mix_VolumeMusic(static_cast<int>(std::clamp(volume(channel), 0.0, 1.0) * MIX_MAX_VOLUME));
    // A channel's loops are repeats after the first play; the song's are plays.
    Mix_PlayMusic(m, loops < 0 ? -1 : loops + 1);
    songChannel_ = channel;
    return channel;
  }
  Mix_Chunk* c = chunk(path);
  if (!c) return channel;
  Mix_PlayChannel(channel, c, loops);
  return channel;
}

bool MixerAudio::streaming(int channel) const {
  return open_ && channel == songChannel_ && Mix_PlayingMusic() && !Mix_PausedMusic();
}

double MixerAudio::streamVolume() const {
  return open_ ? double(Mix_VolumeMusic(-1)) / MIX_MAX_VOLUME : 0;
}

void MixerAudio::setVolume(int channel, double v) {
  // Kept unclamped and even without a device, so that volume and the trace report what was asked
  // for.
  volumes_[channel] = v;
  const int level = static_cast<int>(std::clamp(v, 0.0, 1.0) * MIX_MAX_VOLUME);
  if (open_) Mix_Volume(channel, level);
  if (open_ && channel == songChannel_) Mix_VolumeMusic(level);
  emit("volume", channel, "");
}

double MixerAudio::volume(int channel) const {
  auto it = volumes_.find(channel);
  return it == volumes_.end() ? 1.0 : it->second;
}

void MixerAudio::pause(int channel) {
  // The channel may hold a short sound or the song, which Mix_Pause does not reach.
  if (open_) Mix_Pause(channel);
  if (open_ && channel == songChannel_) Mix_PauseMusic();
  emit("pause", channel, "");
}

void MixerAudio::resume(int channel) {
  if (open_) Mix_Resume(channel);
  if (open_ && channel == songChannel_) Mix_ResumeMusic();
  emit("resume", channel, "");
}

void MixerAudio::stop(int channel) {
  if (open_) Mix_HaltChannel(channel);
  if (open_ && channel == songChannel_) {
    Mix_HaltMusic();
    songChannel_ = 0;
  }
  emit("stop", channel, "");
}

void MixerAudio::stopAll() {
  if (open_) Mix_HaltChannel(-1);
  if (open_) Mix_HaltMusic();
  songChannel_ = 0;
  emit("stopall", 0, "");
}

std::optional<DecodedSound> decodeSound(const std::string& file, std::string& error) {
  constexpr int kRate = 44100;
  // Once this succeeds, each path runs down to SDL_QuitSubSystem, which keeps SDL's count of users
  // balanced.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no audio: ") + SDL_GetError();
    return std::nullopt;
  }
  std::optional<DecodedSound> out;
  if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
    error = std::string("cannot open the mixer: ") + Mix_GetError();
  } else {
    if (Mix_Chunk* chunk = Mix_LoadWAV(file.c_str())) {
      const auto* s = reinterpret_cast<const std::int16_t*>(chunk->abuf);
      // alen counts bytes and a sample has two, so 400 bytes give 200 values. They are copied
      // before the chunk is freed.
      out = DecodedSound{kRate, std::vector<std::int16_t>(s, s + chunk->alen / 2)};
      Mix_FreeChunk(chunk);
    } else {
      error = Mix_GetError();
    }
    Mix_CloseAudio();
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return out;
}

std::int64_t SdlSystem::unixSeconds() const {
  // A held date stands still until it is changed; otherwise the wall clock counts.
  return heldDate ? *heldDate : wallSeconds();
}

std::int64_t SdlSystem::wallSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

void SdlSystem::setFullscreen(bool on) {
  if (window) SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

CalendarDay SdlSystem::localDay(std::int64_t unixSeconds) const {
  return calendarDay(unixSeconds, true);
}

void SdlSystem::console(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (trace_) trace_->emit("console", {{"text", line}});
}

void SdlSystem::openUrl(const std::string& url) {
  // Traced before the check, so refused addresses are recorded too.
  if (trace_) trace_->emit("url", {{"url", url}});
  // Only web and store addresses: anything else could start a program.
  const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 ||
                   url.rfind("market://", 0) == 0 || url.rfind("itms-apps://", 0) == 0;
  if (!web || SDL_OpenURL(url.c_str()) != 0)
    std::fprintf(stderr, "url: cannot open %s\n", url.c_str());
}

void SdlSystem::requestExit() {
  if (exit_) return;
  exit_ = true;
  if (trace_) trace_->emit("exit");
}

#ifdef __EMSCRIPTEN__
void SdlSystem::showPendingAlerts(SDL_Window*) {
  if (open_) {
    const std::optional<int> answer = web::takeDialogAnswer();
    if (!answer) return;
    // Taken out of open_ before the callback runs, so the callback may queue another alert, which
    // can open in this same call.
    Alert a = std::move(*open_);
    open_.reset();
    // An answer below 1 closes the alert without a callback.
    if (a.onAnswer && *answer >= 1) a.onAnswer(*answer);
  }
  if (pending_.empty()) return;
  open_ = std::move(pending_.front());
  pending_.pop_front();
  if (trace_)
    trace_->emit(
        "alert",
        {{"title", open_->title}, {"message", open_->message}, {"buttons", open_->buttons}});
  web::openDialog(open_->title, open_->message, open_->buttons);
}
#else
void SdlSystem::showPendingAlerts(SDL_Window* parent) {
  while (!pending_.empty()) {
    // In a replay the alert stays queued until an answer has been supplied.
    if (replaying && replayAnswers.empty()) return;
    Alert a = std::move(pending_.front());
    pending_.pop_front();
    if (trace_)
      trace_->emit("alert", {{"title", a.title}, {"message", a.message}, {"buttons", a.buttons}});
    // The button entries point into the strings of a, so a must outlive the box.
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < a.buttons.size(); ++i) {
      // SDL lists buttons right to left on some systems; the ids keep our numbering.
      buttons.push_back({0, static_cast<int>(i + 1), a.buttons[i].c_str()});
    }
    SDL_MessageBoxData box{
        SDL_MESSAGEBOX_INFORMATION,       parent,         a.title.c_str(), a.message.c_str(),
        static_cast<int>(buttons.size()), buttons.data(), nullptr};
    int answer = 0;
    if (replaying) {
      answer = replayAnswers.front();
      replayAnswers.pop_front();
    } else if (SDL_ShowMessageBox(&box, &answer) != 0 || answer < 1) {
      // No box could be shown (or it was closed): take the last button, the usual "cancel".
      answer = static_cast<int>(a.buttons.size());
    }
    if (answer >= 1 && onAnswered) onAnswered(answer);
    if (a.onAnswer && answer >= 1) a.onAnswer(answer);
  }
}
#endif

DeviceInfo desktopDevice() {
  DeviceInfo d;
  const std::string p = SDL_GetPlatform();
  if (p == "Windows")
    d.platform = "windows";
  else if (p == "Mac OS X")
    d.platform = "macos";
  else if (p == "iOS")
    d.platform = "ios";
  else if (p == "Android")
    d.platform = "android";
  else {
    d.platform = p;
    // tolower is undefined for most negative values, hence the unsigned char.
    std::transform(d.platform.begin(), d.platform.end(), d.platform.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  d.model = "Desktop";
  d.locale = "en_US";
  d.language = "en";
  if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
    if (locales[0].language) {
      d.language = locales[0].language;
      d.locale = d.language;
      // A language alone stays as it is, "de"; with a country it becomes "de_AT".
      if (locales[0].country) d.locale += std::string("_") + locales[0].country;
    }
    SDL_free(locales);
  }
  return d;
}

}  // namespace plat
