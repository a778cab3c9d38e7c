/*
 * Wraps a Box2D world so that callers work in pixels and degrees and hold ids instead of pointers.
 * An id is a slot number plus a generation, and a stale one finds nothing, which makes most calls
 * on it do nothing. A step only records contacts while Box2D runs and hands them to the listeners
 * afterwards, in the order recorded. Bodies and joints cannot be added or removed in either phase,
 * while listeners can come and go during the second, their changes settling once it ends.
 */
#include "engine/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <utility>

namespace plat {

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kDegToRad = std::numbers::pi / 180.0;
// The solver's passes per step. They shape the outcome, so other counts make the same run end
// differently.
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

b2BodyType toBox2d(BodyType type) {
  switch (type) {
    case BodyType::Static:
      return b2_staticBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Dynamic:
      break;
  }
  return b2_dynamicBody;
}

[[noreturn]] void fail(const std::string& what) {
  throw std::logic_error("plat::PhysicsWorld::" + what);
}

// Zero is skipped when the counter wraps, so no slot ever carries generation 0.
void bumpGeneration(std::uint32_t& generation) {
  if (++generation == 0) generation = 1;
}

}  // namespace

struct PhysicsWorld::Impl : b2ContactListener {
  // A slot outlives its body and is used again. If the body in slot 3 with generation 1 is
  // destroyed, the slot moves to generation 2; the next body there is {3, 2}, and {3, 1} finds
  // nothing.
  struct BodySlot {
    b2Body* body = nullptr;
    std::uint32_t generation = 1;
    std::string name;
  };
  struct JointSlot {
    b2MouseJoint* joint = nullptr;
    std::uint32_t generation = 1;
    // Kept so that destroyBody can find the joints holding a body.
    BodyId body;
  };
  struct Listener {
    ListenerId id;
    BodyId body;
    CollisionListener fn;
    // Cleared on removal; the entry itself may have to stay until dispatch ends.
    bool live = true;
  };
  struct Contact {
    CollisionPhase phase;
    BodyId a;
    BodyId b;
  };

  Impl(double ppm, Vec2 gravity)
      : ppm(ppm), world(b2Vec2(float(gravity.x / ppm), float(gravity.y / ppm))) {
    world.SetContactListener(this);
    b2BodyDef groundDef;
    // The ground has no fixtures, so it collides with nothing and never reaches idOf, where its
    // user data of 0 would pass for slot 0.
    ground = world.CreateBody(&groundDef);
    contacts.reserve(64);
  }

  b2Vec2 toMetres(Vec2 px) const { return b2Vec2(float(px.x / ppm), float(px.y / ppm)); }
  Vec2 toPixels(const b2Vec2& m) const { return {double(m.x) * ppm, double(m.y) * ppm}; }

  b2Body* find(BodyId id) const {
    if (id.index >= bodies.size()) return nullptr;
    const BodySlot& slot = bodies[id.index];
    return slot.generation == id.generation ? slot.body : nullptr;
  }
  b2MouseJoint* find(JointId id) const {
    if (id.index >= joints.size()) return nullptr;
    const JointSlot& slot = joints[id.index];
    return slot.generation == id.generation ? slot.joint : nullptr;
  }
  // Only for bodies made by createBody, which stores the slot number in the user data.
  BodyId idOf(b2Body* body) const {
    auto index = std::uint32_t(body->GetUserData().pointer);
    return {index, bodies[index].generation};
  }

  // Box2D does not allow such changes during its step. During dispatch the ban also protects the
  // loop in notify, because destroyBody erases from the listener list.
  void requireUnlocked(const char* operation) const {
    if (stepping || dispatching) {
      fail(std::string(operation) + ": bodies and joints cannot be added or removed while " +
           (stepping ? "the world steps" : "collision events are dispatched") +
           "; defer the change until after the step");
    }
  }

  void record(b2Contact* contact, CollisionPhase phase) {
    // Contacts also end when a body is destroyed between steps; those are not reported.
    if (!stepping) return;
    // Ids are stored rather than the b2Contact, which Box2D may reuse after the callback. Contacts
    // are per pair of fixtures, so a body with two fixtures landing on a floor can report Began
    // twice.
    contacts.push_back(
        {phase, idOf(contact->GetFixtureA()->GetBody()), idOf(contact->GetFixtureB()->GetBody())});
  }
  void BeginContact(b2Contact* contact) override { record(contact, CollisionPhase::Began); }
  void EndContact(b2Contact* contact) override { record(contact, CollisionPhase::Ended); }

  void notify(const CollisionEvent& event) {
    // Listeners added meanwhile wait in `pending`, so this vector neither grows nor moves.
    for (Listener& listener : listeners) {
      // `live` is tested at each call, since a listener earlier in the round may have removed this
      // one.
      if (listener.live && listener.body == event.self) listener.fn(event);
    }
  }

  void dispatch() {
    dispatching = true;
    // Runs endDispatch even when a listener throws; otherwise `dispatching` would stay set and
    // block every later step. The contacts not yet handed out are then lost.
    struct Finish {
      Impl& impl;
      ~Finish() { impl.endDispatch(); }
    } finish{*this};
    for (const Contact& c : contacts) {
      // A body gone earlier in this dispatch takes its remaining events with it.
      auto bothLive = [&] { return find(c.a) && find(c.b); };
      // Each body's listeners hear of the contact with their own body as `self`, hence the swapped
      // second call. The world listener hears of it once, after both.
      if (bothLive()) notify({c.phase, c.a, c.b});
      if (bothLive()) notify({c.phase, c.b, c.a});
      if (bothLive() && worldListener) worldListener({c.phase, c.a, c.b});
    }
  }

  void endDispatch() {
    dispatching = false;
    // Removed listeners go first, then those added during dispatch join, so they hear of contacts
    // from the next step on.
    std::erase_if(listeners, [](const Listener& l) { return !l.live; });
    for (Listener& l : pending) {
      if (l.live) listeners.push_back(std::move(l));
    }
    pending.clear();
    // The optional tells "not replaced" from "replaced by an empty function", which switches the
    // world listener off.
    if (pendingWorldListener) {
      worldListener = std::move(*pendingWorldListener);
      pendingWorldListener.reset();
    }
  }

  // Frees only the slot; the caller must already have destroyed the Box2D joint.
  void releaseJoint(std::uint32_t index) {
    JointSlot& slot = joints[index];
    slot.joint = nullptr;
    bumpGeneration(slot.generation);
    freeJoints.push_back(index);
  }

  double ppm;
  b2World world;
  b2Body* ground = nullptr;  // fixed anchor for touch joints; never listed
  std::vector<BodySlot> bodies;
  std::vector<std::uint32_t> freeBodies;
  std::vector<JointSlot> joints;
  std::vector<std::uint32_t> freeJoints;
  std::vector<Listener> listeners;
  std::vector<Listener> pending;
  // Starts at 1 because removeCollisionListener takes 0 for no listener.
  std::uint64_t nextListener = 1;
  CollisionListener worldListener;
  std::optional<CollisionListener> pendingWorldListener;
  std::vector<Contact> contacts;
  bool stepping = false;
  bool dispatching = false;
};

PhysicsWorld::PhysicsWorld(double pixelsPerMetre, Vec2 gravity) {
  // Written as !(x > 0) so that NaN is refused as well, since every comparison with NaN is false.
  if (!(pixelsPerMetre > 0) || !std::isfinite(pixelsPerMetre)) {
    fail("PhysicsWorld: pixelsPerMetre must be a positive number");
  }
  impl_ = std::make_unique<Impl>(pixelsPerMetre, gravity);
}

PhysicsWorld::~PhysicsWorld() = default;

double PhysicsWorld::pixelsPerMetre() const {
  return impl_->ppm;
}

BodyId PhysicsWorld::createBody(const BodyDef& def) {
  impl_->requireUnlocked("createBody");
  const double ppm = impl_->ppm;

  // Shapes are checked before anything is added, so a bad definition leaves no half body.
  std::vector<b2PolygonShape> polygons(def.fixtures.size());
  // Both vectors run parallel to the fixtures; each index fills one of the two shapes and leaves
  // the other unused.
  std::vector<b2CircleShape> circles(def.fixtures.size());
  for (std::size_t i = 0; i < def.fixtures.size(); ++i) {
    const FixtureDef& f = def.fixtures[i];
    auto bad = [&](const std::string& why) {
      fail("createBody: fixture " + std::to_string(i) + " of body '" + def.name + "' " + why);
    };
    // A polygon wins when a fixture has a radius too.
    if (!f.polygon.empty()) {
      // Eight numbers make 4 points and pass; 7 are refused as odd, and 18 would be 9 points, over
      // the limit.
      const std::size_t count = f.polygon.size() / 2;
      if (f.polygon.size() % 2 != 0 || count < 3 || count > b2_maxPolygonVertices) {
        bad("needs 3 to 8 points as x, y pairs, got " + std::to_string(f.polygon.size()) +
            " numbers");
      }
      b2Vec2 points[b2_maxPolygonVertices];
      for (std::size_t p = 0; p < count; ++p) {
        points[p] = impl_->toMetres({f.polygon[2 * p], f.polygon[2 * p + 1]});
      }
      // Box2D silently swaps a degenerate outline for a box; refuse it instead.
      float widest = 0;
      // The cross product is twice the area of a triangle, so this seeks the largest triangle
      // among the points, in metres. (0,0), (1,0), (2,0) gives 0 and is refused; (0,0), (1,0),
      // (0,1) gives 1, an area of 0.5.
      for (std::size_t a = 0; a < count; ++a)
        for (std::size_t b = a + 1; b < count; ++b)
          for (std::size_t c = b + 1; c < count; ++c)
            widest =
                std::max(widest, std::abs(b2Cross(points[b] - points[a], points[c] - points[a])));
      if (widest / 2 <= b2_epsilon) bad("has no area");
      polygons[i].Set(points, int32(count));
    } else if (f.radius > 0) {
      // At 32 pixels per metre, a radius of 16 pixels becomes 0.5 m. A NaN radius fails the test
      // above and is refused.
      circles[i].m_radius = float(f.radius / ppm);
    } else {
      bad("needs a polygon or a positive radius");
    }
  }

  b2BodyDef bd;
  bd.type = toBox2d(def.type);
  bd.position = impl_->toMetres(def.position);
  bd.angle = float(def.angleDeg * kDegToRad);
  bd.fixedRotation = def.fixedRotation;
  bd.bullet = def.bullet;
  bd.linearDamping = float(def.linearDamping);
  bd.angularDamping = float(def.angularDamping);

  std::uint32_t index;
  // The slot freed last is reused first. Its generation was already raised when its old body went.
  if (!impl_->freeBodies.empty()) {
    index = impl_->freeBodies.back();
    impl_->freeBodies.pop_back();
  } else {
    index = std::uint32_t(impl_->bodies.size());
    impl_->bodies.emplace_back();
  }
  bd.userData.pointer = index;
  b2Body* body = impl_->world.CreateBody(&bd);

  for (std::size_t i = 0; i < def.fixtures.size(); ++i) {
    const FixtureDef& f = def.fixtures[i];
    b2FixtureDef fd;
    fd.shape = f.polygon.empty() ? static_cast<const b2Shape*>(&circles[i]) : &polygons[i];
    fd.density = float(f.density);
    fd.friction = float(f.friction);
    fd.restitution = float(f.bounce);
    fd.isSensor = f.isSensor;
    fd.filter.categoryBits = f.categoryBits;
    fd.filter.maskBits = f.maskBits;
    fd.filter.groupIndex = f.groupIndex;
    // Box2D clones the shape, so the local vectors may go when this function returns.
    body->CreateFixture(&fd);
  }

  // The reference is taken only now, because emplace_back above may have moved the slots.
  Impl::BodySlot& slot = impl_->bodies[index];
  slot.body = body;
  slot.name = def.name;
  return {index, slot.generation};
}

void PhysicsWorld::destroyBody(BodyId id) {
  impl_->requireUnlocked("destroyBody");
  b2Body* body = impl_->find(id);
  if (!body) return;
  // Joints go first: DestroyBody would delete them itself and leave their slots pointing at freed
  // memory.
  for (std::uint32_t j = 0; j < impl_->joints.size(); ++j) {
    Impl::JointSlot& joint = impl_->joints[j];
    if (joint.joint && joint.body == id) {
      impl_->world.DestroyJoint(joint.joint);
      impl_->releaseJoint(j);
    }
  }
  // `pending` needs no sweep, since it is empty outside dispatch.
  std::erase_if(impl_->listeners, [id](const Impl::Listener& l) { return l.body == id; });
  impl_->world.DestroyBody(body);
  Impl::BodySlot& slot = impl_->bodies[id.index];
  slot.body = nullptr;
  slot.name.clear();
  // From here on every copy of the old id is stale, so destroying the body twice does nothing.
  bumpGeneration(slot.generation);
  impl_->freeBodies.push_back(id.index);
}

bool PhysicsWorld::isValid(BodyId id) const {
  return impl_->find(id) != nullptr;
}

// In slot order, not order of creation: a new body in a reused slot comes before older ones in
// higher slots.
std::vector<BodyId> PhysicsWorld::bodies() const {
  std::vector<BodyId> out;
  for (std::uint32_t i = 0; i < impl_->bodies.size(); ++i) {
    if (impl_->bodies[i].body) out.push_back({i, impl_->bodies[i].generation});
  }
  return out;
}

Vec2 PhysicsWorld::position(BodyId id) const {
  b2Body* body = impl_->find(id);
  return body ? impl_->toPixels(body->GetPosition()) : Vec2{};
}

void PhysicsWorld::setPosition(BodyId id, Vec2 px) {
  b2Body* body = impl_->find(id);
  if (!body) return;
  // The body jumps there without touching anything in between, and keeps its angle and velocity.
  body->SetTransform(impl_->toMetres(px), body->GetAngle());
  // A sleeping body put onto another would otherwise not notice the contact.
  body->SetAwake(true);
}

// Full turns add up: a body that has turned one and a quarter times from 0 reads 450, not 90.
double PhysicsWorld::angleDeg(BodyId id) const {
  b2Body* body = impl_->find(id);
  return body ? double(body->GetAngle()) * kRadToDeg : 0;
}

void PhysicsWorld::setAngleDeg(BodyId id, double deg) {
  b2Body* body = impl_->find(id);
  if (!body) return;
  body->SetTransform(body->GetPosition(), float(deg * kDegToRad));
  body->SetAwake(true);
}

Vec2 PhysicsWorld::linearVelocity(BodyId id) const {
  b2Body* body = impl_->find(id);
  return body ? impl_->toPixels(body->GetLinearVelocity()) : Vec2{};
}

void PhysicsWorld::setLinearVelocity(BodyId id, Vec2 pxPerSecond) {
  // No SetAwake is needed, as Box2D wakes the body itself for any speed but zero. It ignores the
  // call for a static body.
  if (b2Body* body = impl_->find(id)) body->SetLinearVelocity(impl_->toMetres(pxPerSecond));
}

double PhysicsWorld::angularVelocity(BodyId id) const {
  b2Body* body = impl_->find(id);
  return body ? double(body->GetAngularVelocity()) * kRadToDeg : 0;
}

void PhysicsWorld::setAngularVelocity(BodyId id, double degPerSecond) {
  if (b2Body* body = impl_->find(id)) body->SetAngularVelocity(float(degPerSecond * kDegToRad));
}

// The impulse is in Box2D's units, not pixels: 2 on a mass of 4 adds 0.5 m/s, which is 16 px/s at
// 32 pixels per metre.
void PhysicsWorld::applyLinearImpulse(BodyId id, Vec2 impulse) {
  if (b2Body* body = impl_->find(id)) {
    body->ApplyLinearImpulseToCenter(b2Vec2(float(impulse.x), float(impulse.y)), true);
  }
}

// Only the point is converted from pixels. Off the centre of mass, the impulse also changes the
// spin.
void PhysicsWorld::applyLinearImpulseAt(BodyId id, Vec2 impulse, Vec2 pointPx) {
  if (b2Body* body = impl_->find(id)) {
    body->ApplyLinearImpulse(b2Vec2(float(impulse.x), float(impulse.y)), impl_->toMetres(pointPx),
                             true);
  }
}

double PhysicsWorld::mass(BodyId id) const {
  b2Body* body = impl_->find(id);
  return body ? double(body->GetMass()) : 0;
}

// Copy the name to keep it: creating a body may move the slots, and destroying this one clears the
// string.
const std::string& PhysicsWorld::name(BodyId id) const {
  static const std::string kNone;
  return impl_->find(id) ? impl_->bodies[id.index].name : kNone;
}

// Applies to all of the body's fixtures, whatever each was created as. Sensors still report
// contacts but no longer push.
void PhysicsWorld::setSensor(BodyId id, bool sensor) {
  b2Body* body = impl_->find(id);
  if (!body) return;
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) f->SetSensor(sensor);
}

void PhysicsWorld::setAwake(BodyId id, bool awake) {
  if (b2Body* body = impl_->find(id)) body->SetAwake(awake);
}

ListenerId PhysicsWorld::addCollisionListener(BodyId id, CollisionListener fn) {
  if (!impl_->find(id) || !fn) return {};
  ListenerId lid{impl_->nextListener++};
  // During dispatch notify is looping over `listeners`, and a push_back could move the function
  // that is running.
  auto& into = impl_->dispatching ? impl_->pending : impl_->listeners;
  into.push_back({lid, id, std::move(fn)});
  return lid;
}

void PhysicsWorld::removeCollisionListener(ListenerId id) {
  if (id.value == 0) return;
  auto mark = [id](Impl::Listener& l) {
    if (l.id == id) l.live = false;
  };
  std::for_each(impl_->listeners.begin(), impl_->listeners.end(), mark);
  // A listener added and removed within one dispatch is still in `pending`, where endDispatch
  // drops it.
  std::for_each(impl_->pending.begin(), impl_->pending.end(), mark);
  // A listener may be the one running, so dead entries are swept only after dispatch.
  if (!impl_->dispatching) {
    std::erase_if(impl_->listeners, [](const Impl::Listener& l) { return !l.live; });
  }
}

Subscription PhysicsWorld::listen(BodyId id, CollisionListener fn) {
  const ListenerId lid = addCollisionListener(id, std::move(fn));
  // The subscription may outlive the world. The weak pointer expires with the world, and `this` is
  // then left alone.
  return Subscription([this, alive = std::weak_ptr<int>(alive_), lid] {
    if (alive.lock()) removeCollisionListener(lid);
  });
}

void PhysicsWorld::setCollisionListener(CollisionListener fn) {
  if (impl_->dispatching) {
    // Assigning at once could destroy the function that is running. If it is set several times in
    // one dispatch, the last one counts.
    impl_->pendingWorldListener = std::move(fn);
  } else {
    impl_->worldListener = std::move(fn);
  }
}

JointId PhysicsWorld::createTouchJoint(BodyId bodyId, Vec2 targetPx, double maxForce,
                                       double frequencyHz, double dampingRatio) {
  impl_->requireUnlocked("createTouchJoint");
  b2Body* body = impl_->find(bodyId);
  if (!body || body->GetType() != b2_dynamicBody) return {};
  b2MouseJointDef jd;
  jd.bodyA = impl_->ground;
  jd.bodyB = body;
  // Box2D takes the first target as the point where the body is grabbed; setTarget later pulls
  // that same point along.
  jd.target = impl_->toMetres(targetPx);
  jd.maxForce = float(maxForce);
  // Turns frequency and damping ratio into spring constants using the body's mass at this moment.
  // The ground is static and adds no mass.
  b2LinearStiffness(jd.stiffness, jd.damping, float(frequencyHz), float(dampingRatio), jd.bodyA,
                    jd.bodyB);

  std::uint32_t index;
  if (!impl_->freeJoints.empty()) {
    index = impl_->freeJoints.back();
    impl_->freeJoints.pop_back();
  } else {
    index = std::uint32_t(impl_->joints.size());
    impl_->joints.emplace_back();
  }
  Impl::JointSlot& slot = impl_->joints[index];
  slot.joint = static_cast<b2MouseJoint*>(impl_->world.CreateJoint(&jd));
  slot.body = bodyId;
  return {index, slot.generation};
}

void PhysicsWorld::setTarget(JointId id, Vec2 targetPx) {
  // Allowed during dispatch too, as it changes no list of bodies or joints.
  if (b2MouseJoint* joint = impl_->find(id)) joint->SetTarget(impl_->toMetres(targetPx));
}

void PhysicsWorld::destroyJoint(JointId id) {
  impl_->requireUnlocked("destroyJoint");
  b2MouseJoint* joint = impl_->find(id);
  if (!joint) return;
  impl_->world.DestroyJoint(joint);
  impl_->releaseJoint(id.index);
}

bool PhysicsWorld::isValid(JointId id) const {
  return impl_->find(id) != nullptr;
}

void PhysicsWorld::step(double dtSeconds) {
  if (impl_->stepping || impl_->dispatching) {
    fail("step: called from inside a collision listener");
  }
  // A step of 0 is accepted: nothing moves, but Box2D still updates its contacts, so events can
  // come of it.
  if (!(dtSeconds >= 0) || !std::isfinite(dtSeconds)) {
    fail("step: the time step must be a finite number of seconds, 0 or more");
  }
  impl_->contacts.clear();
  // `record` keeps contacts only while this is set. It is cleared before dispatch, when listeners
  // may again move bodies and change their speeds.
  impl_->stepping = true;
  impl_->world.Step(float(dtSeconds), kVelocityIterations, kPositionIterations);
  impl_->stepping = false;
  impl_->dispatch();
}

}  // namespace plat
