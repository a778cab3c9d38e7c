#include <memory>

#include "frame/scenes.h"
#include "frame/screen.h"
#include "screens/screens.h"

namespace vexil {

namespace {

// Shows nothing and goes on to its target, so that the target is built afresh.
class Relay : public Screen {
 public:
  Relay(App& app, std::string name, std::string target, bool resetScore)
      : Screen(app, std::move(name),
               {.console = "", .back = Back::inherit(), .purge = Purge::Relay}),
        target_(std::move(target)),
        resetScore_(resetScore) {}

 protected:
  void build(plat::Group&) override {
    if (resetScore_) app.adt.score = 0;
    stash.after("relay", 300, [this] { app.gotoScene(target_, 300, App::Cause::Automatic); });
  }

 private:
  std::string target_;
  bool resetScore_;
};

}  // namespace

void registerRelayScenes(App& app) {
  struct R {
    const char* name;
    const char* target;
    bool resetScore;
    bool backWaits;  // the game handles its own back key
  };
  for (const R& r : {R{scene::kRestartGame, scene::kGame, true, true},
                     R{scene::kRestartInfo, scene::kInfo, false, false},
                     R{scene::kRestartDragLesson, scene::kDragLesson, true, false}}) {
    app.addRelay(r.name, r.backWaits);
    app.scenes().add(
        r.name, [&app, r] { return std::make_unique<Relay>(app, r.name, r.target, r.resetScore); });
  }
}

}  // namespace vexil
