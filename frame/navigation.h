// How a screen is entered and left, declared as data and applied by the base screen.
#pragma once

#include <optional>
#include <string>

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

// What a screen leaves in prevscene when it is left.
struct Prevscene {
  enum class Kind { Unchanged, Itself, Scene } kind = Kind::Unchanged;
  std::string scene;

  Prevscene() = default;
  // A named scene; not explicit, so that a navigation names it as it names the others.
  Prevscene(std::string scene) : kind(Kind::Scene), scene(std::move(scene)) {}
  Prevscene(const char* scene) : Prevscene(std::string(scene)) {}
  // The screen's own name: the free tokens screen then comes back to it.
  static Prevscene itself() {
    Prevscene p;
    p.kind = Kind::Itself;
    return p;
  }
};

// A screen's navigation, declared in one place and applied by the base screen.
struct Navigation {
  // The line written on entry: unset, "<Name> Scene" from the screen's name; empty, none.
  std::optional<std::string> console;
  std::optional<std::string> returnTo;  // the back-key target set on entry; none: left alone
  Back back;
  Prevscene prevscene;
  unsigned clears = kClearsNothing;
  // Those reset when it is built, before anything of it reads them.
  unsigned clearsOnEntry = kClearsNothing;
  Purge purge = Purge::Standard;
};

}  // namespace vexil
