#include "platform/media/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace plat {

#ifdef __EMSCRIPTEN__
namespace {
MixerAudio* pageAudio = nullptr;
}  // namespace
#endif

MixerAudio::MixerAudio(Trace* trace, bool decodeBehind) : trace_(trace), behind_(decodeBehind) {
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "audio: no device (%s); playing silently\n", Mix_GetError());
    return;
  }
  Mix_AllocateChannels(8);
  open_ = true;
#ifdef __EMSCRIPTEN__
  pageAudio = this;
#endif
}

MixerAudio::~MixerAudio() {
#ifdef __EMSCRIPTEN__
  if (pageAudio == this) pageAudio = nullptr;
#endif
  for (auto& [path, d] : decoding_) {
    if (Mix_Chunk* c = d.get().chunk) Mix_FreeChunk(c);
  }
  if (open_) Mix_HaltChannel(-1);
  for (auto& [path, c] : chunks_) Mix_FreeChunk(c);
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
    const std::lock_guard<std::mutex> one(*decoder_);
    d.chunk = Mix_LoadWAV(full.c_str());
    if (!d.chunk) d.error = Mix_GetError();
  }
  if (!d.chunk) std::fprintf(stderr, "audio: cannot load %s: %s\n", full.c_str(), d.error.c_str());
  chunks_[path] = d.chunk;
  return d.chunk;
}

bool MixerAudio::load(const std::string& path) {
  emit("load", 0, path);
  if (!open_) return false;
  if (auto it = chunks_.find(path); it != chunks_.end()) return it->second != nullptr;
#ifdef __EMSCRIPTEN__
  const std::string full = root.empty() ? path : root + "/" + path;
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  // The samples as the mixer takes them: 16-bit, float, or (any other format) none, and the
  // page leaves the file for SDL_mixer to decode.
  const int kind = format == AUDIO_S16SYS ? 0 : format == AUDIO_F32SYS ? 1 : 2;
  if (pageDecoding_.emplace(path, true).second) {
    EM_ASM(Module.vexilDecode(UTF8ToString($0), UTF8ToString($1), $2, $3, $4), path.c_str(),
           full.c_str(), rate, channels, kind);
  }
  return true;  // beside the page, fetched as it decodes
#else
  // Without threads the sound is decoded here, once.
  if (!behind_) return chunk(path) != nullptr;
  const std::string full = root.empty() ? path : root + "/" + path;
  if (!decoding_.count(path)) {
    decoding_[path] = std::async(std::launch::async, [full, decoder = decoder_] {
                        const std::lock_guard<std::mutex> one(*decoder);
                        Decoded d;
                        d.chunk = Mix_LoadWAV(full.c_str());
                        if (!d.chunk) d.error = Mix_GetError();
                        // SDL keeps its error text per thread and frees it only for threads
                        // of its own.
                        SDL_TLSCleanup();
                        return d;
                      }).share();
  }
  std::error_code ec;
  return std::filesystem::is_regular_file(full, ec);
#endif
}

int MixerAudio::play(const std::string& path, int channel, int loops) {
  emit("play", channel, path);
#ifdef __EMSCRIPTEN__
  if (pageDecoding_.count(path)) {
    if (open_) Mix_HaltChannel(channel);
    wanted_[channel] = {path, loops, false};
    return channel;
  }
  wanted_.erase(channel);
#endif
  Mix_Chunk* c = chunk(path);
  if (!c) return channel;
  Mix_PlayChannel(channel, c, loops);
  return channel;
}

void MixerAudio::setVolume(int channel, double v) {
  volumes_[channel] = v;
  if (open_) Mix_Volume(channel, static_cast<int>(std::clamp(v, 0.0, 1.0) * MIX_MAX_VOLUME));
  emit("volume", channel, "");
}

double MixerAudio::volume(int channel) const {
  auto it = volumes_.find(channel);
  return it == volumes_.end() ? 1.0 : it->second;
}

void MixerAudio::pause(int channel) {
#ifdef __EMSCRIPTEN__
  if (auto w = wanted_.find(channel); w != wanted_.end()) w->second.paused = true;
#endif
  if (open_) Mix_Pause(channel);
  emit("pause", channel, "");
}

void MixerAudio::resume(int channel) {
#ifdef __EMSCRIPTEN__
  if (auto w = wanted_.find(channel); w != wanted_.end()) w->second.paused = false;
#endif
  if (open_) Mix_Resume(channel);
  emit("resume", channel, "");
}

void MixerAudio::stop(int channel) {
#ifdef __EMSCRIPTEN__
  wanted_.erase(channel);
#endif
  if (open_) Mix_HaltChannel(channel);
  emit("stop", channel, "");
}

void MixerAudio::stopAll() {
#ifdef __EMSCRIPTEN__
  wanted_.clear();
#endif
  if (open_) Mix_HaltChannel(-1);
  emit("stopall", 0, "");
}

#ifdef __EMSCRIPTEN__
void MixerAudio::decoded(const std::string& path, void* samples, int bytes) {
  if (!pageDecoding_.erase(path) || chunks_.count(path)) {
    std::free(samples);
    return;
  }
  Mix_Chunk* c = nullptr;
  if (samples && bytes > 0) {
    c = Mix_QuickLoad_RAW(static_cast<Uint8*>(samples), static_cast<Uint32>(bytes));
    if (c) c->allocated = 1;  // the chunk frees its samples
  }
  if (c) {
    chunks_[path] = c;
  } else {
    std::free(samples);
    c = chunk(path);  // what the browser cannot decode, SDL_mixer may
  }
  for (auto w = wanted_.begin(); w != wanted_.end();) {
    if (w->second.path != path) {
      ++w;
      continue;
    }
    if (c) {
      Mix_PlayChannel(w->first, c, w->second.loops);
      if (w->second.paused) Mix_Pause(w->first);
    }
    w = wanted_.erase(w);
  }
}

// The page's answer to Module.vexilDecode.
extern "C" EMSCRIPTEN_KEEPALIVE void vexil_sound_decoded(const char* path, void* samples,
                                                         int bytes) {
  if (pageAudio) {
    pageAudio->decoded(path, samples, bytes);
  } else {
    std::free(samples);
  }
}

// Whether a channel plays, for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE int vexil_sound_playing(int channel) {
  return Mix_Playing(channel);
}
#endif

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

}  // namespace plat
