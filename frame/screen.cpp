#include "frame/screen.h"

namespace vexil {

void Screen::create(plat::Group& root) {
  if (nav_.back.kind != Back::Kind::Inherit) app.takeBackKey(name_, nav_.back);
  build(root);
}

void Screen::destroy() {
  destroyed();
  view.cancelAll();
}

void Screen::enter() {
  auto& scenes = app.scenes();
  scenes.purge(scenes.previous());
  if (nav_.purge != Purge::Standard) scenes.purgeAll();
  if (!nav_.console.empty()) app.console(nav_.console);
  if (nav_.returnTo) app.returnTo = *nav_.returnTo;
  entered();
}

void Screen::exit() {
  leaving();
  stash.cancelAll();
  auto& scenes = app.scenes();
  if (nav_.purge == Purge::Game) {
    scenes.removeAll();
  } else {
    scenes.purgeAll();
  }
  if (nav_.clears & kClearsScore) app.adt.score = 0;
  if (nav_.clears & kClearsCurac) app.adt.curac = 0;
  if (nav_.prevscene) app.prevscene = *nav_.prevscene;
}

}  // namespace vexil
