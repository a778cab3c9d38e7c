#pragma once

#include <string>

#include "frame/app.h"
#include "frame/stash.h"
#include "platform/scene.h"

namespace vexil {

// What the back key does on a screen.
struct Back {
  enum class Kind {
    ToReturnTo,   // goes to returnTo with a fade of 400 ms
    ToScene,      // goes to `scene` with `fadeMs`
    ToPrevscene,  // goes to prevscene with a fade of 400 ms, once: later presses do nothing
    Own,          // the screen's own back()
    Inherit,      // whatever the screen before this one did (the relay scenes)
    None,         // nothing
  };
  Kind kind = Kind::ToReturnTo;
  std::string scene;
  double fadeMs = 400;

  static Back toReturnTo() { return {}; }
  static Back to(std::string scene, double fadeMs) {
    return {Kind::ToScene, std::move(scene), fadeMs};
  }
  static Back toPrevscene() { return {Kind::ToPrevscene}; }
  static Back own() { return {Kind::Own}; }
  static Back inherit() { return {Kind::Inherit}; }
  static Back none() { return {Kind::None}; }
};

// Hand-off values of `adt` that a screen resets when it is left.
enum Clears : unsigned {
  kClearsNothing = 0,
  kClearsScore = 1u << 0,  // score
  kClearsCurac = 1u << 1,  // curac
};

// Which scenes a screen purges when it is entered and left.
enum class Purge {
  Standard,  // the previous scene on entry, all others on exit
  Relay,     // every other scene on entry and on exit, so the target is built afresh
  Game,      // every other scene on entry; on exit all others are removed (modules reload)
};

// A screen's navigation, declared in one place and applied by the base screen.
struct Navigation {
  std::string console;                  // the line written on entry; empty: none
  std::optional<std::string> returnTo;  // the back-key target set on entry; none: left alone
  Back back;
  std::optional<std::string> prevscene;  // written on exit
  unsigned clears = kClearsNothing;
  Purge purge = Purge::Standard;
};

// What every screen shares: the app context, its navigation, its timers (cancelled when the
// screen is left) and the transitions of its view (which play on through the cross-fade and
// end with the view).
class Screen : public plat::Scene {
 public:
  Screen(App& app, std::string name, Navigation nav)
      : app(app),
        stash(app.p),
        view(app.p.timers(), app.p.transitions()),
        name_(std::move(name)),
        nav_(std::move(nav)) {}
  const std::string& name() const { return name_; }
  const Navigation& navigation() const { return nav_; }

  // The screen's own part of the headless state line, when it has one.
  virtual nlohmann::json stateJson() { return nullptr; }

  // A key event while this screen is current; the app-wide back-key handler by default.
  virtual bool key(const plat::KeyEvent& e) { return app.backKey(e); }
  // The back action of a screen whose navigation says Back::own().
  virtual void back() {}

  void create(plat::Group& root) final;
  void enter() final;
  void exit() final;
  void destroy() final;

 protected:
  // Builds the display objects; the navigation is already in force.
  virtual void build(plat::Group& view) = 0;
  // After the base's enter: the previous scene is purged, the console line written.
  virtual void entered() {}
  // Before the base's exit: the stash is cancelled and the scenes purged after this.
  virtual void leaving() {}
  // The view is being destroyed; its transitions are cancelled after this.
  virtual void destroyed() {}

  App& app;
  Stash stash;
  plat::TimerGroup view;

 private:
  std::string name_;
  Navigation nav_;
};

}  // namespace vexil
