/*
 * Takes a screen through its life: create() resets the leaving flags and builds, enter() purges
 * older scenes and applies the navigation, leave() starts a transition, exit() ends timers and
 * listeners, and destroy() ends what the view still plays. The navigation decides the purges, the
 * counters cleared and what prevscene becomes. gone_ and rebuilding_ together decide whether
 * leave() may act.
 */
#include "frame/screen.h"

#include <cctype>

namespace vexil {

void Screen::create(plat::Group& root) {
  if (nav_.back.kind != Back::Kind::Inherit) app.takeBackKey(name_, nav_.back);
  gone_ = false;
  rebuilding_ = false;
  slides.clear();
  clear(nav_.clearsOnEntry);
  build(root);
}

void Screen::showWhenSettled(std::vector<plat::DisplayPtr> late) {
  for (const auto& o : late) o->setVisible(false);
  stash.after("show", ui::kSettledMs, [late = std::move(late)] {
    for (const auto& o : late) o->setVisible(true);
  });
}

bool Screen::leave(const std::string& to, double fadeMs, const std::function<void()>& slideOut,
                   App::Cause cause) {
  // After rebuild() both flags are true, so another leave() passes; it drops rebuilding_, and a
  // further one is refused.
  if (gone_ && !rebuilding_) return false;
  gone_ = true;
  rebuilding_ = false;
  // Handed off at once, in the leaving frame itself, not only when the scene changes.
  clear(nav_.clears);
  if (auto v = app.scenes().view(name_)) v->setInputEnabled(false);
  if (slideOut) slideOut();
  app.gotoScene(to, fadeMs, cause);
  return true;
}

bool Screen::rebuild(const std::string& relay) {
  if (!leave(relay, 0)) return false;
  // Set only now, since leave() resets it; set earlier it would be lost and the back key refused
  // during the rebuild.
  rebuilding_ = true;
  return true;
}

void Screen::clear(unsigned clears) {
  if (clears & kClearsScore) app.adt.score = 0;
  if (clears & kClearsCurac) app.adt.curac = 0;
}

std::string Screen::defaultConsole() const {
  std::string line = name_ + " Scene";
  if (!line.empty()) line[0] = char(std::toupper(static_cast<unsigned char>(line[0])));
  return line;
}

void Screen::destroy() {
  destroyed();
  view.cancelAll();
  listening.clear();
}

void Screen::enter() {
  auto& scenes = app.scenes();
  scenes.purge(scenes.previous());
  if (nav_.purge != Purge::Standard) scenes.purgeAll();
  const std::string console = nav_.console.value_or(defaultConsole());
  if (!console.empty()) app.console(console);
  if (nav_.returnTo) app.returnTo = *nav_.returnTo;
  entered();
  app.screenEntered();
}

void Screen::exit() {
  leaving();
  stash.cancelAll();
  listening.clear();
  auto& scenes = app.scenes();
  if (nav_.purge == Purge::Game) {
    scenes.removeAll();
  } else {
    scenes.purgeAll();
  }
  // Cleared again, since leaving() or play during the fade may have changed the counters after
  // leave() cleared them.
  clear(nav_.clears);
  switch (nav_.prevscene.kind) {
    case Prevscene::Kind::Itself:
      app.prevscene = name_;
      break;
    case Prevscene::Kind::Scene:
      app.prevscene = nav_.prevscene.scene;
      break;
    case Prevscene::Kind::Unchanged:
      break;
  }
}

}  // namespace vexil
