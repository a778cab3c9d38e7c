#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/display.h"
#include "engine/timers.h"

namespace plat {

// A screen. Its constructor is the module-level set-up: it runs when the scene is first
// needed and again after a removal.
class Scene {
 public:
  virtual ~Scene() = default;
  // Builds the display objects into view; runs whenever the scene has no view.
  virtual void create(Group& view) { (void)view; }
  // The scene is shown (after its fade).
  virtual void enter() {}
  // The scene is about to be left; it is still the current scene meanwhile.
  virtual void exit() {}
  // The view is being destroyed by a purge.
  virtual void destroy() {}
};

// Scenes by name, with the purging rules the screens rely on. Scene changes are queued
// and applied between frames, never inside an event.
class SceneManager {
 public:
  using Factory = std::function<std::unique_ptr<Scene>()>;

  explicit SceneManager(Stage& stage) : stage_(stage) {}

  // Registers a scene; a name that is taken already throws std::logic_error.
  void add(const std::string& name, Factory factory);
  // True when a scene of that name is registered.
  bool known(const std::string& name) const { return scenes_.count(name) != 0; }

  // Who asked for a change: the player (a tap, a key) or the app on its own (a timer, the end
  // of a game).
  enum class Cause { Player, Automatic };
  // Goes to a scene with a cross-fade of fadeMs, or at once with 0. Of the changes asked for
  // before the next update, the player's wins: an automatic change never replaces one that the
  // player asked for, whichever came first; otherwise the last one asked for is applied.
  void gotoScene(const std::string& name, TimeMs fadeMs = 0, Cause cause = Cause::Player);
  // The scene that was current before the current one; empty before any change.
  const std::string& previous() const { return previous_; }
  const std::string& current() const { return current_; }

  // Destroys the scene's display objects; its create step runs again on the next visit.
  // The current scene is never purged.
  void purge(const std::string& name);
  void purgeAll();
  // As purgeAll, and each removed scene's module-level set-up runs again when next needed.
  void removeAll();

  // Destroys every scene, the current one included; the app is ending.
  void clear();

  bool loaded(const std::string& name) const;
  bool hasView(const std::string& name) const;
  Scene* scene(const std::string& name);
  std::shared_ptr<Group> view(const std::string& name) const;
  bool fading() const { return fade_.has_value(); }
  // From the moment a change is asked for until the next scene has entered.
  bool changing() const { return pending_.has_value() || fade_.has_value(); }
  // The scene being changed to: the one asked for, else the one fading in; empty otherwise.
  const std::string& next() const;

  // Applies a queued scene change and advances a running cross-fade.
  void update(TimeMs now);

  // Called on every enter, with the scene's name.
  std::function<void(const std::string&)> onEnter;
  // True once the app is ending: no scene is built or entered from then on.
  std::function<bool()> halted;

 private:
  struct Entry {
    Factory factory;
    std::unique_ptr<Scene> scene;
    std::shared_ptr<Group> view;
  };
  struct Fade {
    std::string from;
    std::string to;
    TimeMs start = 0;
    TimeMs duration = 0;
  };
  struct Pending {
    std::string name;
    TimeMs fadeMs = 0;
    Cause cause = Cause::Player;
  };

  Entry* entry(const std::string& name);
  void apply(const Pending& p, TimeMs now);
  void finishFade();
  void purgeEntry(const std::string& name, Entry& e);
  bool ended() const { return halted && halted(); }

  Stage& stage_;
  std::map<std::string, Entry> scenes_;
  std::string current_;
  std::string previous_;
  std::optional<Pending> pending_;
  std::optional<Fade> fade_;
};

}  // namespace plat
