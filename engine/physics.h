// Rigid-body physics for the game: a thin wrapper over Box2D that speaks in content pixels,
// seconds and degrees, with y pointing down as on screen. Metres and radians stay inside.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/subscription.h"

namespace plat {

/// A point or vector in content units (pixels, y down).
struct Vec2 {
  double x = 0;
  double y = 0;
  bool operator==(const Vec2&) const = default;
};

/// Handle to a body; stays safe to use after the body is gone (every call becomes a no-op).
struct BodyId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 never names a live body
  bool operator==(const BodyId&) const = default;
};

/// Handle to a joint, stale-safe like BodyId.
struct JointId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  bool operator==(const JointId&) const = default;
};

/// Handle to a per-body collision listener; 0 names none.
struct ListenerId {
  std::uint64_t value = 0;
  bool operator==(const ListenerId&) const = default;
};

/// How a body moves: never, by forces and contacts, or only by its set velocity.
enum class BodyType { Static, Dynamic, Kinematic };

/// One shape of a body: a convex polygon when `polygon` is filled, else a circle of `radius`.
struct FixtureDef {
  std::vector<double> polygon;  // x1, y1, x2, y2, ... in pixels from the body origin; 3 to 8 points
  double radius = 0;            // pixels, centred on the body origin
  double density = 1;           // kg per square metre
  double friction = 0.2;
  double bounce = 0;  // restitution
  std::uint16_t categoryBits = 0x0001;
  std::uint16_t maskBits = 0xFFFF;
  std::int16_t groupIndex = 0;
  bool isSensor = false;
};

/// Everything a new body needs, with the common case filled in.
struct BodyDef {
  BodyType type = BodyType::Dynamic;
  Vec2 position;        // pixels
  double angleDeg = 0;  // clockwise on screen
  bool fixedRotation = false;
  bool bullet = false;
  double linearDamping = 0;
  double angularDamping = 0;
  std::string name;
  std::vector<FixtureDef> fixtures;
};

/// Whether a contact has just started or just stopped.
enum class CollisionPhase { Began, Ended };

/// A contact between two bodies, seen from `self`.
struct CollisionEvent {
  CollisionPhase phase = CollisionPhase::Began;
  BodyId self;
  BodyId other;
};

/// Receives collision events after each step.
using CollisionListener = std::function<void(const CollisionEvent&)>;

/// A physics world. Collision events are gathered during a step and delivered right after it;
/// adding or removing bodies or joints from inside a listener throws std::logic_error, because
/// the game must defer such work. Same calls, same results: nothing here reads a clock.
class PhysicsWorld {
 public:
  /// Makes a world; gravity is in pixels per second squared.
  explicit PhysicsWorld(double pixelsPerMetre = 60, Vec2 gravity = {0, 0});
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// Content pixels per metre, as given at construction.
  double pixelsPerMetre() const;

  /// Adds a body; throws std::logic_error on a malformed fixture or while events are dispatched.
  BodyId createBody(const BodyDef& def);
  /// Removes a body with its joints and listeners; its contacts end without events.
  void destroyBody(BodyId id);
  /// True while the body exists.
  bool isValid(BodyId id) const;
  /// The live bodies, in slot order.
  std::vector<BodyId> bodies() const;

  /// Body origin in pixels.
  Vec2 position(BodyId id) const;
  /// Teleports the body; its velocity is kept.
  void setPosition(BodyId id, Vec2 px);
  /// Rotation in degrees, clockwise on screen.
  double angleDeg(BodyId id) const;
  /// Sets the rotation without touching the position.
  void setAngleDeg(BodyId id, double deg);
  /// Velocity in pixels per second.
  Vec2 linearVelocity(BodyId id) const;
  /// Sets the velocity in pixels per second.
  void setLinearVelocity(BodyId id, Vec2 pxPerSecond);
  /// Spin in degrees per second, clockwise on screen.
  double angularVelocity(BodyId id) const;
  /// Sets the spin in degrees per second.
  void setAngularVelocity(BodyId id, double degPerSecond);
  /// Pushes the body at its centre of mass; the impulse is in kg*m/s (velocity change =
  /// impulse / mass).
  void applyLinearImpulse(BodyId id, Vec2 impulse);
  /// Pushes the body at a world point given in pixels; the impulse is in kg*m/s.
  void applyLinearImpulseAt(BodyId id, Vec2 impulse, Vec2 pointPx);
  /// Mass in kilograms (density times area in square metres).
  double mass(BodyId id) const;
  /// The name given at creation; empty for a stale handle.
  const std::string& name(BodyId id) const;
  /// Turns every fixture of the body into a sensor or back.
  void setSensor(BodyId id, bool sensor);
  /// Wakes the body or puts it to sleep.
  void setAwake(BodyId id, bool awake);

  /// Calls fn for every contact of the body; safe to remove from inside a listener.
  ListenerId addCollisionListener(BodyId id, CollisionListener fn);
  /// Stops a listener; a stale id is ignored.
  void removeCollisionListener(ListenerId id);
  /// A listener that ends with the subscription; ending it after the world is harmless.
  [[nodiscard]] Subscription listen(BodyId id, CollisionListener fn);
  /// Sets the one world-wide listener, told of each contact once; an empty function clears it.
  void setCollisionListener(CollisionListener fn);

  /// Pulls the body's grab point, given in pixels, towards a target that setTarget moves;
  /// maxForce is in newtons. Gives an invalid id for a stale or non-dynamic body.
  JointId createTouchJoint(BodyId body, Vec2 targetPx, double maxForce, double frequencyHz = 5,
                           double dampingRatio = 0.7);
  /// Moves a touch joint's target, in pixels.
  void setTarget(JointId id, Vec2 targetPx);
  /// Removes a joint.
  void destroyJoint(JointId id);
  /// True while the joint exists (it goes with its body).
  bool isValid(JointId id) const;

  /// Advances the world by one step, then delivers the collision events it produced.
  void step(double dtSeconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace plat
