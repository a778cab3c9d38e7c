#include "frame/screen.h"

namespace vexil {

void Screen::stashAfter(const std::string& key, double ms, std::function<void()> fn) {
  stash[key] = app.p.timers().after(ms, std::move(fn));
}

void Screen::cancelStash() {
  for (auto& [key, id] : stash) app.p.timers().cancel(id);
  stash.clear();
}

void Screen::standardEnter(const std::string& consoleLine, const std::string& returnTo) {
  app.scenes().purge(app.scenes().previous());
  app.console(consoleLine);
  app.scenes().returnTo = returnTo;
}

}  // namespace vexil
