/*
 * Plays sounds through SDL_mixer, as decoded chunks on channels or, for large files decoded on a
 * worker thread, as streamed music. Loading starts the decode, and playing collects its result,
 * waiting when it is not ready. Results are cached by path until destruction, failures included.
 * Without a device the commands still reach the trace and volumes are still remembered.
 */
#include "platform/media/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace plat {

MixerAudio::MixerAudio(Trace* trace, bool decodeBehind) : trace_(trace), behind_(decodeBehind) {
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    // No device is not fatal: open_ stays false and playback calls are skipped.
    std::fprintf(stderr, "audio: no device (%s); playing silently\n", Mix_GetError());
    return;
  }
  Mix_AllocateChannels(8);
  open_ = true;
}

MixerAudio::~MixerAudio() {
  // Waits for decodes still running, so no worker outlives the mixer, and frees results that
  // nobody collected.
  for (auto& [path, d] : decoding_) {
    if (Mix_Chunk* c = d.get().chunk) Mix_FreeChunk(c);
    if (Mix_Music* m = d.get().music) Mix_FreeMusic(m);
  }
  // Playback stops before the buffers it reads are freed, and the mixer closes last.
  if (open_) Mix_HaltChannel(-1);
  if (open_) Mix_HaltMusic();
  for (auto& [path, c] : chunks_) Mix_FreeChunk(c);
  for (auto& [path, m] : songs_) Mix_FreeMusic(m);
  if (open_) Mix_CloseAudio();
}

void MixerAudio::emit(const std::string& command, int channel, const std::string& file) {
  if (!trace_) return;
  nlohmann::json f = {{"command", command}};
  // Channel 0 stands for no channel: load and stopAll pass it, so their records carry neither
  // channel nor volume.
  if (channel > 0) {
    f["channel"] = channel;
    f["volume"] = volume(channel);
  }
  if (!file.empty()) f["file"] = file;
  trace_->emit("sound", std::move(f));
}

namespace {

[[maybe_unused]] bool streamed(const std::string& full, std::uintmax_t from) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(full, ec);
  // A file whose size cannot be read counts as not streamed; the chunk decode then reports the
  // error.
  return !ec && size >= from;
}

}  // namespace

Mix_Chunk* MixerAudio::chunk(const std::string& path) {
  if (!open_) return nullptr;
  auto it = chunks_.find(path);
  if (it != chunks_.end()) return it->second;
  const std::string full = root.empty() ? path : root + "/" + path;
  Decoded d;
  // Takes over a decode already started, waiting if need be, instead of decoding the file twice.
  if (auto pending = decoding_.find(path); pending != decoding_.end()) {
    d = pending->second.get();
    decoding_.erase(pending);
  } else {
    // Shares the workers' mutex, so one decode runs at a time.
    const std::lock_guard<std::mutex> one(*decoder_);
    d.chunk = Mix_LoadWAV(full.c_str());
    if (!d.chunk) d.error = Mix_GetError();
  }
  if (!d.chunk) std::fprintf(stderr, "audio: cannot load %s: %s\n", full.c_str(), d.error.c_str());
  // A null is cached too, so a broken file is reported once and not tried again.
  chunks_[path] = d.chunk;
  return d.chunk;
}

// Never starts a decode: null means that the file failed or that none was pending.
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
  return decode(path, root.empty() ? path : root + "/" + path);
}

// When decoding behind, true for a newly queued file says only that it exists; a broken one comes
// to light when it is played.
bool MixerAudio::decode(const std::string& path, const std::string& full) {
  // Without threads the sound is decoded here, once.
  if (!behind_) return chunk(path) != nullptr;
  if (songs_.count(path)) return songs_[path] != nullptr;
  // Loading the same path again finds the pending entry and starts no second decode.
  if (!decoding_.count(path)) {
    const bool stream = streamed(full, kStreamFrom);
    // The worker uses only its captures and never touches this object, so the maps need no lock.
    decoding_[path] = std::async(std::launch::async, [full, stream, decoder = decoder_] {
                        const std::lock_guard<std::mutex> one(*decoder);
                        Decoded d;
                        if (stream) {
                          d.music = Mix_LoadMUS(full.c_str());
                          // Copied into the result because the thread that collects it cannot read
                          // this thread's error text.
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
  std::error_code ec;
  return std::filesystem::is_regular_file(full, ec);
}

// False makes play fetch the sound itself instead of parking the request in wanted_ until arrived
// is called.
bool MixerAudio::decodingElsewhere(const std::string&) const {
  return false;
}

int MixerAudio::play(const std::string& path, int channel, int loops) {
  emit("play", channel, path);
  if (decodingElsewhere(path)) {
    // Silences the old sound now, so that it does not run on while the new one is awaited.
    if (open_) Mix_HaltChannel(channel);
    wanted_[channel] = {path, loops, false};
    return channel;
  }
  // A newer play replaces a request still parked for the channel.
  wanted_.erase(channel);
  if (!open_) return channel;
  // The song plays outside the mixer's channels, so halting the channel would not stop it.
  if (channel == songChannel_) {
    Mix_HaltMusic();
    songChannel_ = 0;
  }
  bool isSong = songs_.count(path) > 0;
  // Only the finished decode tells a song from a chunk, so this may wait. The shared result stays
  // in decoding_ for song or chunk to collect below.
  if (!isSong) {
    if (auto pending = decoding_.find(path); pending != decoding_.end())
      isSong = pending->second.get().music != nullptr;
  }
  if (isSong) {
    Mix_Music* m = song(path);
    if (!m) return channel;
    Mix_HaltChannel(channel);
    // Music has a volume of its own, so the channel's is carried over: 0.5 of the maximum 128
    // gives 64.
    Mix_VolumeMusic(static_cast<int>(std::clamp(volume(channel), 0.0, 1.0) * MIX_MAX_VOLUME));
    // A channel's loops are repeats after the first play; the song's are plays.
    Mix_PlayMusic(m, loops < 0 ? -1 : loops + 1);
    // There is one music stream: a song started on another channel replaces the current one, and
    // this names its new owner.
    songChannel_ = channel;
    return channel;
  }
  Mix_Chunk* c = chunk(path);
  if (!c) return channel;
  // Here 2 loops means three plays in all, matching the loops + 1 given to a song.
  Mix_PlayChannel(channel, c, loops);
  return channel;
}

bool MixerAudio::streaming(int channel) const {
  // Paused music still counts as playing to the mixer, hence the second test.
  return open_ && channel == songChannel_ && Mix_PlayingMusic() && !Mix_PausedMusic();
}

bool MixerAudio::playing(int channel) const {
  return open_ && Mix_Playing(channel) && !Mix_Paused(channel);
}

double MixerAudio::streamVolume() const {
  // Passing -1 reads the level without changing it.
  return open_ ? double(Mix_VolumeMusic(-1)) / MIX_MAX_VOLUME : 0;
}

void MixerAudio::setVolume(int channel, double v) {
  // Stored as asked and clamped only for the mixer: 1.5 reads back as 1.5 but plays at full level.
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
  // A parked request remembers the pause, so its sound starts paused when it arrives.
  if (auto w = wanted_.find(channel); w != wanted_.end()) w->second.paused = true;
  if (open_) Mix_Pause(channel);
  if (open_ && channel == songChannel_) Mix_PauseMusic();
  emit("pause", channel, "");
}

void MixerAudio::resume(int channel) {
  if (auto w = wanted_.find(channel); w != wanted_.end()) w->second.paused = false;
  if (open_) Mix_Resume(channel);
  if (open_ && channel == songChannel_) Mix_ResumeMusic();
  emit("resume", channel, "");
}

void MixerAudio::stop(int channel) {
  wanted_.erase(channel);
  if (open_) Mix_HaltChannel(channel);
  if (open_ && channel == songChannel_) {
    Mix_HaltMusic();
    songChannel_ = 0;
  }
  emit("stop", channel, "");
}

void MixerAudio::stopAll() {
  wanted_.clear();
  // Here -1 means all channels; the song needs its own halt, and songChannel_ 0 says that no
  // channel owns one.
  if (open_) Mix_HaltChannel(-1);
  if (open_) Mix_HaltMusic();
  songChannel_ = 0;
  emit("stopall", 0, "");
}

// Takes ownership of the chunk and starts the requests parked for its path. A duplicate is freed;
// a null makes chunk try the file here, and if that fails too the requests are dropped.
void MixerAudio::arrived(const std::string& path, Mix_Chunk* c) {
  if (chunks_.count(path)) {
    if (c) Mix_FreeChunk(c);
    return;
  }
  if (c) {
    chunks_[path] = c;
  } else {
    c = chunk(path);
  }
  for (auto w = wanted_.begin(); w != wanted_.end();) {
    if (w->second.path != path) {
      ++w;
      continue;
    }
    if (c) {
      Mix_PlayChannel(w->first, c, w->second.loops);
      // Paused only after starting, since there is nothing on the channel to pause before; resume
      // then plays it.
      if (w->second.paused) Mix_Pause(w->first);
    }
    w = wanted_.erase(w);
  }
}

// Opens the mixer just for this call, because Mix_LoadWAV converts a file to the format the mixer
// was opened with.
std::optional<DecodedSound> decodeSound(const std::string& file, std::string& error) {
  constexpr int kRate = 44100;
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
      // The length is in bytes, so 4000 bytes give 2000 samples, left and right alternating. They
      // are copied because the buffer goes with the chunk.
      out = DecodedSound{kRate, std::vector<std::int16_t>(s, s + chunk->alen / 2)};
      Mix_FreeChunk(chunk);
    } else {
      error = Mix_GetError();
    }
    Mix_CloseAudio();
  }
  // SDL counts subsystem starts, so this undoes only the one made above.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return out;
}

}  // namespace plat
