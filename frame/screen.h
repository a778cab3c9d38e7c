#pragma once

#include <functional>
#include <string>

#include "engine/scene.h"
#include "frame/app.h"
#include "frame/navigation.h"
#include "frame/stash.h"
#include "frame/subscription.h"
#include "frame/ui.h"

namespace vexil {

// What every screen shares: the app context, its navigation, its timers (cancelled when the
// screen is left), the transitions of its view (which play on through the cross-fade and
// end with the view) and the elements that slide in and out with it.
class Screen : public plat::Scene {
 public:
  Screen(App& app, std::string name, Navigation nav)
      : app(app),
        stash(app.p),
        view(app.p.timers(), app.p.transitions()),
        menus(app.p.transitions()),
        name_(std::move(name)),
        nav_(std::move(nav)) {}
  const std::string& name() const { return name_; }
  const Navigation& navigation() const { return nav_; }

  // The screen's own part of the headless state line, when it has one, under stateKey().
  virtual nlohmann::json stateJson() { return nullptr; }
  virtual const char* stateKey() const { return "screen"; }

  // A key event while this screen is current; the app-wide back-key handler by default.
  virtual bool key(const plat::KeyEvent& e) { return app.backKey(e); }
  // The back action of a screen whose navigation says Back::own().
  virtual void back() {}
  // Whether one of its menus carries `o` in a slide, so that a kit button there takes no tap.
  bool carries(const plat::DisplayObject& o) const { return menus.carry(o); }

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

  // The one way a screen leaves: it asks for `to` with a cross-fade of fadeMs and starts
  // `slideOut`, which plays through the fade; from then on its view takes no input and
  // gone() is true, so a second tap in the same frame neither acts nor leaves again. False,
  // doing nothing, when the screen is leaving already.
  bool leave(const std::string& to, double fadeMs, const std::function<void()>& slideOut = {},
             App::Cause cause = App::Cause::Player);
  // Leaves for a relay that builds this screen again. Meanwhile it takes no input, but one
  // leave() may still take the player elsewhere for good (the back key during the rebuild).
  bool rebuild(const std::string& relay);
  // True from a leave() until the screen is built again.
  bool gone() const { return gone_; }
  // The theme in force.
  const Theme& theme() const { return app.theme(); }
  // Leaves with the slide set sliding out.
  bool slideAway(const std::string& to, double fadeMs) {
    return leave(to, fadeMs, [this] { slides.slideOut(); });
  }
  // Hides `late` until the slide-in has settled: what would move or take a tap under the
  // sliding parts.
  void showWhenSettled(std::vector<plat::DisplayPtr> late);

  App& app;
  Stash stash;
  // The screen's frame, collision and system listeners, ended when it is left.
  Subscriptions listening;
  plat::TimerGroup view;
  // Emptied before each build, so that a screen built again slides only what it made anew.
  ui::SlideSet slides{view};
  // Its menus whose kit buttons take no tap while they slide.
  ui::Menus menus;

 private:
  // "<Name> Scene", from the screen's name.
  std::string defaultConsole() const;
  void clear(unsigned clears);

  std::string name_;
  Navigation nav_;
  bool gone_ = false;
  bool rebuilding_ = false;
};

}  // namespace vexil
