#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/timers.h"

namespace plat {

// The observable record of a run: one JSON object a line, each with "event" and "t".
class Trace {
 public:
  explicit Trace(std::FILE* out = stdout) : out_(out) {}
  void setClock(const Timers* timers) { timers_ = timers; }
  void emit(const std::string& event, nlohmann::json fields = nlohmann::json::object());
  // Lines kept in memory as well, for tests.
  void keep(bool on) { keep_ = on; }
  const std::vector<nlohmann::json>& kept() const { return lines_; }
  void clearKept() { lines_.clear(); }
  // True once a line could not be written out (a full disk, a closed output); the lines
  // after it are still tried.
  bool failed() const { return failed_; }
  void setFailed() { failed_ = true; }

 private:
  std::FILE* out_;
  const Timers* timers_ = nullptr;
  bool keep_ = false;
  bool failed_ = false;
  std::vector<nlohmann::json> lines_;
};

}  // namespace plat
