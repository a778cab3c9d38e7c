// Sound on the page: SDL_mixer plays it, the browser decodes it (web/pre.js).
#pragma once

#include <set>
#include <string>

#include "platform/media/audio.h"

namespace plat {

// The page has no threads, and SDL_mixer's decoder would hold the first frame for most of a
// second on a phone: the browser decodes each load off its own thread instead, and a sound
// played before it comes starts when it comes.
class PageAudio : public MixerAudio {
 public:
  explicit PageAudio(Trace* trace);
  ~PageAudio() override;
  // A sound the page decoded, in the mixer's format; none (0 bytes) if the browser could
  // not, and SDL_mixer decodes it then. Takes the malloc'd samples.
  void decoded(const std::string& path, void* samples, int bytes);

 protected:
  bool decode(const std::string& path, const std::string& full) override;
  bool decodingElsewhere(const std::string& path) const override;

 private:
  std::set<std::string> asked_;  // sent to the browser, not yet come back
};

}  // namespace plat
