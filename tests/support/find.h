// Finds what a scene shows in its display tree, the way a player sees it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/display.h"
#include "frame/app.h"
#include "frame/screen.h"
#include "game/obstacles.h"
#include "platform/platform.h"

namespace vexil::testing {

// The first object under root, depth first, for which pred holds; null when none does.
inline plat::DisplayPtr findObject(const plat::DisplayPtr& root,
                                   const std::function<bool(const plat::DisplayObject&)>& pred) {
  if (!root) return nullptr;
  if (pred(*root)) return root;
  if (auto* g = dynamic_cast<const plat::Group*>(root.get()))
    for (const auto& c : g->children())
      if (auto found = findObject(c, pred)) return found;
  return nullptr;
}

// The object of that name in a scene's view; null when there is none.
inline plat::DisplayPtr named(plat::Platform& p, const std::string& name,
                              const std::string& scene = "maingame") {
  return findObject(p.scenes().view(scene),
                    [&](const plat::DisplayObject& o) { return o.name() == name; });
}

// The spokes of the given length in a scene's view (the game's lives ring is 14 long,
// its countdown pie three quarters of the width); null when there are none.
inline std::shared_ptr<plat::Spokes> spokes(plat::Platform& p, double length,
                                            const std::string& scene = "maingame") {
  return std::dynamic_pointer_cast<plat::Spokes>(
      findObject(p.scenes().view(scene), [&](const plat::DisplayObject& o) {
        auto* s = dynamic_cast<const plat::Spokes*>(&o);
        return s && s->length() == length;
      }));
}

// The "game" part of the state line alone: what the screen on show reports of itself, without
// the saved files the whole line reads from the disk.
inline nlohmann::json gameState(App& app) {
  Screen* s = app.currentScreen();
  nlohmann::json own = s ? s->stateJson() : nullptr;
  return own.is_null() ? nlohmann::json::object() : own;
}

// One obstacle of the game on screen, as its picture and the state line show it.
struct SeenObstacle {
  std::string name;
  plat::DisplayPtr image;
  bool ghost = false;
};

// The game's eight obstacles in the order it makes them; empty when no game is shown.
inline std::vector<SeenObstacle> obstacles(App& app) {
  std::vector<SeenObstacle> out;
  const auto bodies = gameState(app).value("bodies", nlohmann::json::array());
  for (const RosterEntry& r : kRoster) {
    SeenObstacle o{r.name, named(app.p, r.name)};
    if (!o.image) continue;
    for (const auto& b : bodies)
      if (b["name"] == r.name) o.ghost = b["ghost"];
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace vexil::testing
