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
    std::fprintf(stderr, "audio: no device (%s); playing silently\n", Mix_GetError());
    return;
  }
  Mix_AllocateChannels(8);
  open_ = true;
}

MixerAudio::~MixerAudio() {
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
}

int MixerAudio::play(const std::string& path, int channel, int loops) {
  emit("play", channel, path);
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
  if (open_) Mix_Pause(channel);
  emit("pause", channel, "");
}

void MixerAudio::resume(int channel) {
  if (open_) Mix_Resume(channel);
  emit("resume", channel, "");
}

void MixerAudio::stop(int channel) {
  if (open_) Mix_HaltChannel(channel);
  emit("stop", channel, "");
}

void MixerAudio::stopAll() {
  if (open_) Mix_HaltChannel(-1);
  emit("stopall", 0, "");
}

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
