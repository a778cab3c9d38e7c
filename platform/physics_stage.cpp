/*
 * Couples display objects and physics bodies both ways: a move hook on each object carries its new
 * pose into the world, and step() advances the world, then writes the bodies' poses back to the
 * objects. The map is keyed by object address but holds the object weakly, so it keeps no picture
 * alive; step() destroys a body whose object has died.
 */
#include "platform/physics_stage.h"

#include <algorithm>
#include <vector>

namespace plat {

PhysicsStage::PhysicsStage(Platform& platform, double pixelsPerMetre)
    : platform_(platform), world_(pixelsPerMetre, {0, 0}) {
  frameListener_ = platform_.frames.listen([this](const FrameEvent& e) { step(e.dt); });
}

PhysicsStage::~PhysicsStage() {
  // Objects may outlive the stage, and their hooks capture `this`.
  for (auto& [key, entry] : bodies_)
    if (auto o = entry.first.lock()) o->setMoveHook(nullptr);
}

BodyId PhysicsStage::addBody(const DisplayPtr& obj, BodyDef def) {
  // One body per object: overwriting the map entry alone would leave the earlier body in the world
  // with nothing tracking it.
  removeBody(*obj);
  def.position = {obj->x(), obj->y()};
  def.angleDeg = obj->rotation();
  const BodyId id = world_.createBody(def);
  bodies_[obj.get()] = {obj, id};
  obj->setMoveHook([this, id](DisplayObject& o) {
    world_.setPosition(id, {o.x(), o.y()});
    world_.setAngleDeg(id, o.rotation());
  });
  return id;
}

void PhysicsStage::removeBody(const DisplayObject& obj) {
  auto it = bodies_.find(&obj);
  if (it == bodies_.end()) return;
  world_.destroyBody(it->second.second);
  if (auto o = it->second.first.lock()) o->setMoveHook(nullptr);
  bodies_.erase(it);
}

void PhysicsStage::clear() {
  // Keys are copied first because erasing an entry would invalidate the iterator of a loop over
  // the map itself.
  std::vector<const DisplayObject*> keys;
  for (const auto& [key, entry] : bodies_) keys.push_back(key);
  for (const DisplayObject* k : keys) {
    auto it = bodies_.find(k);
    world_.destroyBody(it->second.second);
    if (auto o = it->second.first.lock()) o->setMoveHook(nullptr);
    bodies_.erase(it);
  }
}

BodyId PhysicsStage::bodyOf(const DisplayObject& obj) const {
  auto it = bodies_.find(&obj);
  return it == bodies_.end() ? BodyId{} : it->second.second;
}

DisplayPtr PhysicsStage::objectOf(BodyId id) const {
  // A linear search; null also for a body whose object has died but which step() has not yet
  // swept.
  for (const auto& [key, entry] : bodies_)
    if (entry.second == id) return entry.first.lock();
  return nullptr;
}

void PhysicsStage::step(TimeMs dtMs) {
  // A long stall (a dragged window) must not fling bodies through each other.
  const double dt = std::clamp(dtMs / 1000.0, 0.0, 0.05);
  // A 200 ms frame advances 0.05 s and the rest is dropped; at zero the poses are still written
  // and dead objects swept.
  if (dt > 0) world_.step(dt);
  for (auto it = bodies_.begin(); it != bodies_.end();) {
    auto obj = it->second.first.lock();
    if (!obj) {
      // The picture is gone with its view: its body goes too.
      world_.destroyBody(it->second.second);
      it = bodies_.erase(it);
      continue;
    }
    const Vec2 p = world_.position(it->second.second);
    const double a = world_.angleDeg(it->second.second);
    // The engine keeps single precision: a body that did not move keeps the exact pose
    // the game gave its picture.
    auto same = [](double mine, double body) {
      // For example, 100.1 and 100.0999985 are the same float, so the object keeps its 100.1.
      return static_cast<float>(mine) == static_cast<float>(body);
    };
    obj->setPoseSilently(same(obj->x(), p.x) ? obj->x() : p.x, same(obj->y(), p.y) ? obj->y() : p.y,
                         same(obj->rotation(), a) ? obj->rotation() : a);
    ++it;
  }
}

}  // namespace plat
