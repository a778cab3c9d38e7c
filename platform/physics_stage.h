#pragma once

#include <map>
#include <memory>

#include "engine/display.h"
#include "engine/physics.h"
#include "platform/platform.h"

namespace plat {

// A physics world whose bodies carry display objects: each frame the world steps and the
// objects take their bodies' poses; moving an object through its setters moves its body.
// Positions are the objects' own x and y in their parent, so sliding a layer moves the
// pictures but not the simulation.
class PhysicsStage {
 public:
  PhysicsStage(Platform& platform, double pixelsPerMetre = 60);
  ~PhysicsStage();
  PhysicsStage(const PhysicsStage&) = delete;
  PhysicsStage& operator=(const PhysicsStage&) = delete;

  PhysicsWorld& world() { return world_; }

  // Gives obj a body at its current position and rotation (the def's own pose is ignored).
  BodyId addBody(const DisplayPtr& obj, BodyDef def);
  // Removes the body of obj, if it has one; the object stays.
  void removeBody(const DisplayObject& obj);
  // Removes every body.
  void clear();
  BodyId bodyOf(const DisplayObject& obj) const;
  DisplayPtr objectOf(BodyId id) const;

  // Steps the world by dt and writes the poses back; the loop calls it each frame.
  void step(TimeMs dtMs);

 private:
  Platform& platform_;
  PhysicsWorld world_;
  Subscription frameListener_;
  std::map<const DisplayObject*, std::pair<std::weak_ptr<DisplayObject>, BodyId>> bodies_;
};

}  // namespace plat
