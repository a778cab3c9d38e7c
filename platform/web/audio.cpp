#include "platform/web/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <emscripten.h>

#include <cstdlib>

namespace plat {

namespace {
// Where the page's answers go; none before the game has sound or after it.
PageAudio* pageAudio = nullptr;
}  // namespace

PageAudio::PageAudio(Trace* trace) : MixerAudio(trace, false) {
  pageAudio = this;
}

PageAudio::~PageAudio() {
  if (pageAudio == this) pageAudio = nullptr;
}

bool PageAudio::decode(const std::string& path, const std::string& full) {
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  // The samples as the mixer takes them: 16-bit, float, or (any other format) none, and the
  // page leaves the file for SDL_mixer to decode.
  const int kind = format == AUDIO_S16SYS ? 0 : format == AUDIO_F32SYS ? 1 : 2;
  if (asked_.insert(path).second) {
    EM_ASM(Module.vexilDecode(UTF8ToString($0), UTF8ToString($1), $2, $3, $4), path.c_str(),
           full.c_str(), rate, channels, kind);
  }
  return true;  // beside the page, fetched as it decodes
}

bool PageAudio::decodingElsewhere(const std::string& path) const {
  return asked_.count(path) > 0;
}

void PageAudio::decoded(const std::string& path, void* samples, int bytes) {
  if (!asked_.erase(path)) {
    std::free(samples);
    return;
  }
  Mix_Chunk* c = nullptr;
  if (samples && bytes > 0) {
    c = Mix_QuickLoad_RAW(static_cast<Uint8*>(samples), static_cast<Uint32>(bytes));
    if (c) c->allocated = 1;  // the chunk frees its samples
  }
  if (!c) std::free(samples);
  arrived(path, c);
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

}  // namespace plat
