#include "frame/screen.h"

namespace vexil {

void Screen::create(plat::Group& root) {
  if (nav_.back.kind != Back::Kind::Inherit) app.takeBackKey(name_, nav_.back);
  gone_ = false;
  build(root);
}

bool Screen::leave(const std::string& to, double fadeMs, const std::function<void()>& slideOut) {
  if (gone_) return false;
  gone_ = true;
  if (auto v = app.scenes().view(name_)) v->setInputEnabled(false);
  if (slideOut) slideOut();
  app.gotoScene(to, fadeMs);
  return true;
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
  app.screenEntered();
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
