// The headless backend's host services, in one place for the runner, the tests and the
// benchmarks.
#pragma once

#include <cstdio>
#include <string>

#include "platform/headless/recorder.h"
#include "platform/media/fonts.h"
#include "platform/platform.h"
#include "platform/trace.h"

namespace plat {

// The trace every service writes to, the recorded system and audio, and the fonts texts are
// measured and screenshots drawn with.
struct HeadlessHost {
  // The trace goes to `out`; none: it is written nowhere (it may still keep its lines).
  explicit HeadlessHost(std::FILE* out = nullptr) : trace(out) {}
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  Platform::Host services() { return {system, audio, fonts}; }
  // Writes what `platform` shows to a PNG at the device's pixel size; false (with a reason in
  // `error` when asked) if it cannot.
  bool screenshot(Platform& platform, const std::string& file, std::string* error = nullptr) const;

  Trace trace;
  RecordedSystem system{trace};
  RecordedAudio audio{trace};
  TtfFontLibrary fonts;
};

}  // namespace plat
