/*
 * Checks the order in which SceneManager loads, creates, enters, leaves and destroys scenes.
 * Factories and scenes write each lifecycle step into one shared log, which the tests compare with
 * the expected sequence. A request made with gotoScene waits until update() is called with the
 * current time; that call leaves the old scene and prepares the new one, and a fade puts off the
 * entering to a later update. Hooks run from within exit and enter, so purges and removals can be
 * tried in the middle of a change.
 */
#include "engine/scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace plat {
namespace {

// Scenes that log their lifecycle and run a hook in each step.
class Recorder {
 public:
  std::vector<std::string> log;
  // Keyed by scene name and looked up at each call, so a test can set or clear a hook after the
  // scene has been created.
  std::map<std::string, std::function<void()>> onExit, onEnter;

  SceneManager::Factory factory(const std::string& name) {
    // The name is captured by value because the manager calls the factory long after the parameter
    // is gone. Logging here, outside the scene's own methods, tells a module set-up from a mere
    // create.
    return [this, name] {
      log.push_back(name + ".load");
      return std::make_unique<Logged>(*this, name);
    };
  }

 private:
  struct Logged : Scene {
    Logged(Recorder& r, std::string n) : r(r), n(std::move(n)) {}
    void create(Group&) override { r.log.push_back(n + ".create"); }
    void enter() override {
      // Logged before the hook runs, so whatever the hook causes appears after this entry.
      r.log.push_back(n + ".enter");
      if (auto it = r.onEnter.find(n); it != r.onEnter.end()) it->second();
    }
    void exit() override {
      r.log.push_back(n + ".exit");
      if (auto it = r.onExit.find(n); it != r.onExit.end()) it->second();
    }
    void destroy() override { r.log.push_back(n + ".destroy"); }
    Recorder& r;
    std::string n;
  };
};

class SceneManagerTest : public ::testing::Test {
 protected:
  SceneManagerTest() : stage(320, 480), scenes(stage) {
    for (const char* n : {"a", "b", "c"}) scenes.add(n, rec.factory(n));
  }
  // With no fade the whole change is done when this returns. With a fade it has merely begun, and
  // the test must move the time on and update again.
  void go(const std::string& name, TimeMs fade = 0) {
    scenes.gotoScene(name, fade);
    scenes.update(now);
  }
  // Declared before scenes because members are initialised in this order and the manager's
  // constructor takes the stage.
  Stage stage;
  SceneManager scenes;
  Recorder rec;
  TimeMs now = 0;
};

TEST_F(SceneManagerTest, ANameTakenTwiceIsRefused) {
  EXPECT_THROW(scenes.add("a", rec.factory("a")), std::logic_error);
  EXPECT_TRUE(scenes.known("a"));
  EXPECT_FALSE(scenes.known("d"));
}

TEST_F(SceneManagerTest, ChangesWaitForTheNextUpdate) {
  scenes.gotoScene("a");
  EXPECT_TRUE(rec.log.empty()) << "a scene change is applied between frames, not at once";
  scenes.update(0);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"a.load", "a.create", "a.enter"}));
  EXPECT_EQ(scenes.current(), "a");
  EXPECT_EQ(scenes.previous(), "");
}

TEST_F(SceneManagerTest, CrossFadeEntersWhenItEnds) {
  go("a");
  rec.log.clear();
  // gotoScene takes no time, so the fade counts from the update at 100 and ends at 500. At 300 it
  // is (300 - 100) / 400 = 0.5 of the way, and at 499 the new scene has still not been entered.
  scenes.gotoScene("b", 400);
  scenes.update(100);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"a.exit", "b.load", "b.create"}));
  EXPECT_EQ(scenes.current(), "b") << "the new scene is current during the fade";
  EXPECT_NEAR(scenes.view("a")->alpha(), 1, 1e-9);
  scenes.update(300);
  EXPECT_NEAR(scenes.view("a")->alpha(), 0.5, 1e-9);
  EXPECT_NEAR(scenes.view("b")->alpha(), 0.5, 1e-9);
  scenes.update(499);
  EXPECT_EQ(rec.log.back(), "b.create");
  scenes.update(500);
  EXPECT_EQ(rec.log.back(), "b.enter");
  EXPECT_FALSE(scenes.view("a")->visible());
  EXPECT_EQ(scenes.previous(), "a");
}

TEST_F(SceneManagerTest, OwnExitSparesTheSceneUntilTheNextEnterPurgesIt) {
  go("a");
  go("b");
  // b purges all others in its exit, then c purges the previous scene on entering.
  rec.onExit["b"] = [&] { scenes.purgeAll(); };
  // While c is being entered, previous() already names b, and b is no longer current, so this
  // purge does destroy it.
  rec.onEnter["c"] = [&] { scenes.purge(scenes.previous()); };
  rec.log.clear();
  go("c");
  // The purge in b's exit reaches a but not b, which is still the current scene at that moment.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"b.exit", "a.destroy", "c.load", "c.create",
                                               "c.enter", "b.destroy"}));
  EXPECT_FALSE(scenes.hasView("b"));
  EXPECT_TRUE(scenes.loaded("b")) << "a purge keeps the module loaded";
  rec.log.clear();
  go("b");
  EXPECT_EQ(rec.log, (std::vector<std::string>{"c.exit", "b.create", "b.enter"}))
      << "a purged scene is created again, without a new module set-up";
}

TEST_F(SceneManagerTest, RemoveAllUnloadsModulesButNeverTheCurrentScene) {
  go("a");
  go("b");
  rec.onExit["b"] = [&] { scenes.removeAll(); };
  rec.log.clear();
  go("c");
  EXPECT_TRUE(scenes.loaded("b")) << "remove-all from b's own exit spares b";
  EXPECT_FALSE(scenes.loaded("a"));
  // Clears the hook that removes everything, so the next change shows the effect of the earlier
  // removal alone.
  rec.onExit.clear();
  rec.log.clear();
  go("a");
  EXPECT_EQ(rec.log.front(), "c.exit");
  EXPECT_EQ(rec.log[1], "a.load") << "a removed scene's module-level set-up runs again";
}

TEST_F(SceneManagerTest, VisitWithAViewReusesItAndSelfGotoIsIgnored) {
  go("a");
  go("b");
  rec.log.clear();
  go("a");
  // Neither a load nor a create appears: the view left hidden by the earlier change is shown
  // again.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"b.exit", "a.enter"}));
  EXPECT_TRUE(scenes.view("a")->visible());
  rec.log.clear();
  go("a");
  EXPECT_TRUE(rec.log.empty());
  EXPECT_THROW(scenes.gotoScene("nope"), std::logic_error);
}

TEST_F(SceneManagerTest, TheSceneBeingLeftTakesNoMoreInput) {
  go("a");
  EXPECT_TRUE(scenes.view("a")->inputEnabled());
  go("b", 400);
  EXPECT_FALSE(scenes.view("a")->inputEnabled()) << "the fading screen still shows, inert";
  EXPECT_TRUE(scenes.view("b")->inputEnabled());
  // The fade began at 0 and lasts 400, so an update at 1000 completes it before a is asked for
  // again.
  now = 1000;
  scenes.update(now);
  go("a");
  EXPECT_TRUE(scenes.view("a")->inputEnabled()) << "a screen shown again takes input again";
}

TEST_F(SceneManagerTest, ChangeAskedDuringAFadeFinishesTheFadeFirst) {
  go("a");
  scenes.gotoScene("b", 300);
  scenes.update(10);
  rec.log.clear();
  scenes.gotoScene("c", 300);
  scenes.update(20);
  // The update at 20 falls inside the fade that runs from 10 to 310. It enters b at once so that
  // its exit has a matching enter, and c.enter is absent because c's own fade has just started.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"b.enter", "b.exit", "c.load", "c.create"}));
}

// Of the changes asked for in one frame, the player's wins over the app's own, in either order;
// between two of one kind the later one wins.
TEST_F(SceneManagerTest, ThePlayersChangeWinsOverAnAutomaticOneInTheSameFrame) {
  using Cause = SceneManager::Cause;
  struct Case {
    Cause first, second;
    const char* expected;
  };
  // The first request is for b and the second for c, so b wins only when the player's request is
  // followed by an automatic one.
  const Case cases[] = {
      {Cause::Player, Cause::Automatic, "b"},
      {Cause::Automatic, Cause::Player, "c"},
      {Cause::Player, Cause::Player, "c"},
      {Cause::Automatic, Cause::Automatic, "c"},
  };
  for (const Case& c : cases) {
    go("a");
    scenes.gotoScene("b", 0, c.first);
    scenes.gotoScene("c", 0, c.second);
    // The winner is settled as the requests come in, and next() shows it before update() applies
    // it.
    EXPECT_EQ(scenes.next(), c.expected);
    scenes.update(now);
    EXPECT_EQ(scenes.current(), c.expected)
        << "b asked by " << (c.first == Cause::Player ? "the player" : "the app") << ", then c by "
        << (c.second == Cause::Player ? "the player" : "the app");
  }
  // The next frame starts afresh: an automatic change is taken again.
  go("a");
  scenes.gotoScene("b", 0, Cause::Automatic);
  scenes.update(now);
  EXPECT_EQ(scenes.current(), "b");
}

}  // namespace
}  // namespace plat
