/*
 * Exercises PhysicsWorld through its public calls: bodies come from small builders, are stepped at
 * a fixed 1/60 s, and are then read back or observed through collision listeners. Positions and
 * speeds are in pixels and angles in degrees, with y pointing down the screen, while masses are in
 * kilograms, so the first test pins the scale between the two. Events are delivered inside step(),
 * where listeners may be added or removed but bodies and joints may not. Handles can outlive what
 * they name, and the last test runs one field twice and compares the traces exactly.
 */
#include "engine/physics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {
namespace {

using ::testing::HasSubstr;

// Sixty of these steps make one simulated second, so a loop of 60 turns a speed in px/s straight
// into a distance in px.
constexpr double kDt = 1.0 / 60;
constexpr std::uint16_t kAll = 0xFFFF;

// The outline is a flat list of x, y pairs in pixels, relative to the body's position. The
// expected masses in the shape test rest on the default density of 2.
FixtureDef polygon(std::vector<double> outline, double density = 2) {
  FixtureDef f;
  f.polygon = std::move(outline);
  f.density = density;
  f.friction = 0;
  return f;
}

// Density, friction and bounce stay at the FixtureDef defaults. With the default filter bits a
// circle is in category 1 and accepts all categories, so it meets another fixture whenever that
// one's mask contains bit 1.
FixtureDef circle(double radius, std::uint16_t category = 1, std::uint16_t mask = kAll) {
  FixtureDef f;
  f.radius = radius;
  f.categoryBits = category;
  f.maskBits = mask;
  return f;
}

BodyDef bodyAt(Vec2 position, FixtureDef fixture, BodyType type = BodyType::Dynamic) {
  BodyDef def;
  def.type = type;
  def.position = position;
  def.fixtures.push_back(std::move(fixture));
  return def;
}

// Turns an offset from a body into the world point that applyLinearImpulseAt takes.
Vec2 operator+(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}

// Flattens events into one line for failure messages, for instance began(0,1) ended(0,1). It
// prints slot indices alone, so two bodies that held the same slot in turn look alike.
std::string describe(const std::vector<CollisionEvent>& events) {
  std::string out;
  for (const CollisionEvent& e : events) {
    out += e.phase == CollisionPhase::Began ? "began(" : "ended(";
    out += std::to_string(e.self.index) + "," + std::to_string(e.other.index) + ") ";
  }
  return out.empty() ? "none" : out;
}

// The obstacle outlines, clockwise on screen, with the masses and speeds the game is tuned to.
TEST(PhysicsWorldTest, ObstacleShapesWeighDensityTimesAreaAndImpulsesGiveTheirSpeeds) {
  struct Case {
    const char* shape;
    std::vector<double> outline;
    double massKg;
    double pxPerSecondPerImpulse;
  };
  // Worked for cratea: 60 x 60 px is 3600 square px, which at 60 px per metre is 1 square metre,
  // and density 2 makes it 2 kg. A unit impulse then gives 1 / 2 = 0.5 m/s, or 30 px/s. For crateb
  // 8100 square px is 2.25 square metres, hence 4.5 kg and 60 / 4.5 = 13.33 px/s.
  const std::vector<Case> cases = {
      {"pentagon", {-38, -11, 1, -38, 39, -10, 25, 36, -25, 36}, 2.229, 26.92},
      {"triangle", {39, 31, -39, 31, 1, -36}, 1.452, 41.33},
      {"cratea", {-30, 30, -30, -30, 30, -30, 30, 30}, 2.0, 30.0},
      {"crateb", {-45, 45, -45, -45, 45, -45, 45, 45}, 4.5, 13.33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    PhysicsWorld world;
    BodyId body = world.createBody(bodyAt({200, 300}, polygon(c.outline)));
    EXPECT_NEAR(world.mass(body), c.massKg, 0.001)
        << "expected " << c.massKg << " kg, got " << world.mass(body);

    world.applyLinearImpulse(body, {1, 0});
    Vec2 v = world.linearVelocity(body);
    EXPECT_NEAR(v.x, c.pxPerSecondPerImpulse, 0.01)
        << "expected " << c.pxPerSecondPerImpulse << " px/s, got " << v.x;
    EXPECT_EQ(v.y, 0) << "a push along x must not move the body along y";
    // The triangle's centroid lies about 8.7 px below the body's position, so an impulse applied
    // at the position instead of the centre of mass would show up here as a spin.
    EXPECT_EQ(world.angularVelocity(body), 0) << "a push at the centre of mass must not spin";

    // No damping: one second later it has kept its speed and covered that many pixels.
    for (int i = 0; i < 60; ++i) world.step(kDt);
    EXPECT_NEAR(world.linearVelocity(body).x, v.x, 1e-3) << "speed changed without damping";
    // The body starts at x 200, so one second at v.x ends at 200 + v.x, about 230 for cratea. The
    // tolerance absorbs the rounding that builds up over 60 steps.
    EXPECT_NEAR(world.position(body).x, 200 + v.x, 0.05)
        << "expected x " << 200 + v.x << ", got " << world.position(body).x;
  }
}

TEST(PhysicsWorldTest, AnglesAndSpinsAreDegreesClockwiseOnScreen) {
  PhysicsWorld world;
  BodyId box = world.createBody(bodyAt({100, 100}, polygon({-30, -30, 30, -30, 30, 30, -30, 30})));

  world.setAngularVelocity(box, 90);
  EXPECT_NEAR(world.angularVelocity(box), 90, 1e-4)
      << "expected 90 deg/s back, got " << world.angularVelocity(box);
  // 90 deg/s over 60 steps of 1/60 s adds up to 90 degrees.
  for (int i = 0; i < 60; ++i) world.step(kDt);
  EXPECT_NEAR(world.angleDeg(box), 90, 0.01)
      << "expected a quarter turn after one second, got " << world.angleDeg(box) << " deg";

  // A negative angle reads back as given and is not wrapped round to 330.
  world.setAngleDeg(box, -30);
  EXPECT_NEAR(world.angleDeg(box), -30, 1e-4) << "got " << world.angleDeg(box);
  EXPECT_NEAR(world.position(box).x, 100, 1e-3) << "turning moved the body";

  // Pushing the bottom edge to the right turns the box counterclockwise as seen on screen.
  world.setAngularVelocity(box, 0);
  // With y pointing down, the point 30 px below the centre is on the bottom edge. The turning
  // effect is x * Fy - y * Fx = 0 * 0 - 30 * 1 = -30, hence the negative spin.
  world.applyLinearImpulseAt(box, {1, 0}, world.position(box) + Vec2{0, 30});
  EXPECT_LT(world.angularVelocity(box), 0)
      << "expected a negative (counterclockwise) spin, got " << world.angularVelocity(box);
}

// No step runs between setting and reading, so the test sees what setPosition itself does to the
// velocity, apart from any motion.
TEST(PhysicsWorldTest, TeleportKeepsVelocity) {
  PhysicsWorld world;
  BodyId ball = world.createBody(bodyAt({0, 0}, circle(20)));
  world.setLinearVelocity(ball, {120, -60});
  world.setPosition(ball, {300, 400});
  Vec2 p = world.position(ball);
  Vec2 v = world.linearVelocity(ball);
  EXPECT_NEAR(p.x, 300, 1e-3) << "got x " << p.x;
  EXPECT_NEAR(p.y, 400, 1e-3) << "got y " << p.y;
  EXPECT_NEAR(v.x, 120, 1e-3) << "got vx " << v.x;
  EXPECT_NEAR(v.y, -60, 1e-3) << "got vy " << v.y;
}

// Two bodies overlap from the start; the filters alone decide whether they touch.
TEST(PhysicsWorldTest, FiltersDecideWhoTouches) {
  struct Case {
    const char* pair;
    std::uint16_t categoryA, maskA;
    std::uint16_t categoryB, maskB;
    BodyType typeB;
    bool touch;
  };
  // A pair touches only when each side's category is in the other's mask. For ball and obstacle, 1
  // & 1 and 4 & 0xFFFF are both non-zero. For ghost and ball, 16 & 0xFFFF passes but 1 & 0 does
  // not, and one refusal is enough. Obstacles accept category 1 alone, so they pass through each
  // other and through walls.
  const std::vector<Case> cases = {
      {"ball and obstacle", 1, kAll, 4, 1, BodyType::Dynamic, true},
      {"ball and wall", 1, kAll, 2, 1, BodyType::Static, true},
      {"obstacle and obstacle", 4, 1, 4, 1, BodyType::Dynamic, false},
      {"obstacle and wall", 4, 1, 2, 1, BodyType::Static, false},
      {"ghost and ball", 16, 0, 1, kAll, BodyType::Dynamic, false},
      {"ghost and obstacle", 16, 0, 4, 1, BodyType::Dynamic, false},
      {"ghost and wall", 16, 0, 2, 1, BodyType::Static, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pair);
    PhysicsWorld world;
    std::vector<CollisionEvent> events;
    world.setCollisionListener([&](const CollisionEvent& e) { events.push_back(e); });
    world.createBody(bodyAt({100, 100}, circle(20, c.categoryA, c.maskA)));
    // The centres are 10 px apart and the radii add up to 40 px, so a single step is enough for a
    // permitted contact to begin.
    world.createBody(bodyAt({110, 100}, circle(20, c.categoryB, c.maskB), c.typeB));
    world.step(kDt);
    EXPECT_EQ(!events.empty(), c.touch)
        << "expected " << (c.touch ? "a contact" : "no contact") << ", got " << describe(events);
  }
}

// A token flies through a resting ball: the contact is reported either way, but only a solid
// token is deflected.
TEST(PhysicsWorldTest, SensorReportsContactButDoesNotBounce) {
  for (bool sensor : {true, false}) {
    SCOPED_TRACE(sensor ? "sensor token" : "solid token");
    PhysicsWorld world;
    BodyId ball = world.createBody(bodyAt({150, 100}, circle(20)));
    FixtureDef tokenShape = circle(20, 4, 1);
    tokenShape.isSensor = sensor;
    BodyId token = world.createBody(bodyAt({0, 100}, tokenShape));
    std::vector<CollisionEvent> events;
    // A listener tied to a body gets the event from that body's side, so self is the ball and
    // other the token, although the token is the one moving.
    world.addCollisionListener(ball, [&](const CollisionEvent& e) { events.push_back(e); });
    world.setLinearVelocity(token, {300, 0});
    // At 300 px/s the token moves 5 px a step. It meets the ball when the centres are 40 px apart,
    // near x 110 after about 22 steps, and a sensor leaves it near x 190 after about 38, so both
    // events fall inside the 60 steps.
    for (int i = 0; i < 60; ++i) world.step(kDt);

    ASSERT_FALSE(events.empty()) << "expected the token to meet the ball";
    EXPECT_EQ(events[0].phase, CollisionPhase::Began);
    EXPECT_EQ(events[0].self, ball);
    EXPECT_EQ(events[0].other, token);
    if (sensor) {
      EXPECT_DOUBLE_EQ(world.linearVelocity(token).x, 300)
          << "a sensor must not slow down, got " << world.linearVelocity(token).x;
      EXPECT_EQ(world.linearVelocity(ball).x, 0) << "a sensor must not push the ball";
      ASSERT_EQ(events.size(), 2u) << "expected began then ended, got " << describe(events);
      EXPECT_EQ(events[1].phase, CollisionPhase::Ended);
    } else {
      // The bound sits a little under the starting 300 so that mere rounding cannot pass for an
      // impact.
      EXPECT_LT(world.linearVelocity(token).x, 299) << "a solid token must lose speed on impact";
      EXPECT_GT(world.linearVelocity(ball).x, 0) << "a solid token must push the ball";
    }
  }
}

// A listener removes itself and a later one, and adds a new one: the removed ones hear nothing
// more, the new one hears only later events.
TEST(PhysicsWorldTest, ListenersMayBeChangedDuringDispatch) {
  PhysicsWorld world;
  BodyId ball = world.createBody(bodyAt({150, 100}, circle(20)));
  FixtureDef tokenShape = circle(20, 4, 1);
  tokenShape.isSensor = true;
  BodyId token = world.createBody(bodyAt({0, 100}, tokenShape));
  world.setLinearVelocity(token, {300, 0});

  std::vector<std::string> heard;
  // Declared ahead of the lambda that captures them by reference. Each gets its value when
  // addCollisionListener returns, and the lambda runs later, inside step(), so both ids are set by
  // then.
  ListenerId first, second;
  first = world.addCollisionListener(ball, [&](const CollisionEvent& e) {
    heard.push_back(e.phase == CollisionPhase::Began ? "first began" : "first ended");
    // The callback removes itself and then goes on using its captures, so the world has to keep
    // the running function alive until it returns.
    world.removeCollisionListener(first);
    world.removeCollisionListener(second);
    // This listener joins while the began event is being dispatched and must not be handed that
    // same event.
    world.addCollisionListener(ball, [&](const CollisionEvent& e2) {
      heard.push_back(e2.phase == CollisionPhase::Began ? "third began" : "third ended");
    });
  });
  // Registered after the first, which therefore removes it before its turn comes in the same
  // dispatch.
  second =
      world.addCollisionListener(ball, [&](const CollisionEvent&) { heard.push_back("second"); });
  for (int i = 0; i < 60; ++i) world.step(kDt);
  // The sensor token yields two events. The first listener takes the beginning and changes the
  // list, which leaves the third alone to hear the end.
  EXPECT_EQ(heard, (std::vector<std::string>{"first began", "third ended"}));
}

// Adding or removing bodies or joints from a listener is a programming mistake: it throws out
// of step(), and the world goes on working afterwards.
TEST(PhysicsWorldTest, ChangingBodiesInsideAListenerThrowsAndTheWorldStaysUsable) {
  struct Case {
    const char* operation;
    // Takes the handles of the event being dispatched plus a live joint, so a refusal comes from
    // the moment of the call and not from a bad argument.
    std::function<void(PhysicsWorld&, BodyId self, BodyId other, JointId joint)> run;
  };
  const std::vector<Case> cases = {
      {"createBody",
       [](PhysicsWorld& w, BodyId, BodyId, JointId) {
         w.createBody(bodyAt({500, 500}, circle(5)));
       }},
      {"destroyBody other",
       [](PhysicsWorld& w, BodyId, BodyId other, JointId) { w.destroyBody(other); }},
      {"destroyBody self",
       [](PhysicsWorld& w, BodyId self, BodyId, JointId) { w.destroyBody(self); }},
      {"createTouchJoint",
       [](PhysicsWorld& w, BodyId self, BodyId, JointId) {
         w.createTouchJoint(self, {0, 0}, 100);
       }},
      {"destroyJoint",
       [](PhysicsWorld& w, BodyId, BodyId, JointId joint) { w.destroyJoint(joint); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    PhysicsWorld world;
    BodyId ball = world.createBody(bodyAt({100, 100}, circle(20)));
    // Overlaps the ball from the start, so the first step delivers an event and the meddler runs.
    BodyId obstacle = world.createBody(bodyAt({110, 100}, circle(20, 4, 1)));
    JointId joint = world.createTouchJoint(ball, {100, 100}, 100);
    ListenerId meddler = world.addCollisionListener(
        ball, [&](const CollisionEvent& e) { c.run(world, e.self, e.other, joint); });

    // The try block lets the message be checked as well as the type. ADD_FAILURE does not end the
    // test, so the state checks below still run if nothing was thrown.
    try {
      world.step(kDt);
      ADD_FAILURE() << "expected std::logic_error, step returned normally";
    } catch (const std::logic_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("collision events"));
    }

    EXPECT_TRUE(world.isValid(ball)) << "the ball must survive the refused change";
    EXPECT_TRUE(world.isValid(obstacle)) << "the obstacle must survive the refused change";
    EXPECT_TRUE(world.isValid(joint)) << "the joint must survive the refused change";
    // This also covers the createBody case: the refused body must not have been added.
    EXPECT_EQ(world.bodies().size(), 2u);

    // Outside dispatch the same changes are fine, and events flow again.
    world.removeCollisionListener(meddler);
    // The meddler has to be gone by now, or the next event on the ball would run the refused
    // operation again.
    world.destroyJoint(joint);
    world.destroyBody(obstacle);
    int began = 0;
    // Counts events of either phase, so a late end of the contact with the destroyed obstacle
    // would also push the number above 1.
    world.setCollisionListener([&](const CollisionEvent&) { ++began; });
    world.createBody(bodyAt({90, 100}, circle(20)));
    EXPECT_NO_THROW(world.step(kDt));
    EXPECT_EQ(began, 1) << "expected the new contact to be reported once";
  }
}

// A slot freed by one body is reused by the next; the old handle must not reach the new body.
TEST(PhysicsWorldTest, StaleHandlesAreNoOps) {
  PhysicsWorld world;
  BodyDef def = bodyAt({10, 20}, circle(20));
  def.name = "old";
  BodyId old = world.createBody(def);
  world.destroyBody(old);
  def.name = "new";
  def.position = {300, 400};
  BodyId fresh = world.createBody(def);
  // Both handles share an index here, yet old must be invalid and fresh valid, so a handle has to
  // be told apart by more than its slot. Without the reuse the checks below would prove nothing.
  ASSERT_EQ(fresh.index, old.index) << "the test needs the slot to be reused";

  EXPECT_FALSE(world.isValid(old));
  // If handles were matched by index alone, these moves, turns and pushes would land on the new
  // body, where the checks on fresh would catch them.
  world.setPosition(old, {0, 0});
  world.setAngleDeg(old, 45);
  world.setLinearVelocity(old, {100, 100});
  world.setAngularVelocity(old, 90);
  world.applyLinearImpulse(old, {5, 5});
  world.applyLinearImpulseAt(old, {5, 5}, {0, 0});
  world.setSensor(old, true);
  world.setAwake(old, false);
  // Calls that hand out an id answer a stale body with a default-constructed id instead of
  // throwing.
  EXPECT_EQ(world.addCollisionListener(old, [](const CollisionEvent&) {}), ListenerId{});
  EXPECT_EQ(world.createTouchJoint(old, {0, 0}, 100), JointId{});
  // Destroying the same handle twice must not free the slot that fresh now holds.
  world.destroyBody(old);

  // Queries through a stale handle give zero or empty values, so a caller who must tell a body at
  // the origin from a missing one has to ask isValid.
  EXPECT_EQ(world.position(old), Vec2{});
  EXPECT_EQ(world.linearVelocity(old), Vec2{});
  EXPECT_EQ(world.angleDeg(old), 0);
  EXPECT_EQ(world.angularVelocity(old), 0);
  EXPECT_EQ(world.mass(old), 0);
  EXPECT_EQ(world.name(old), "");

  ASSERT_TRUE(world.isValid(fresh));
  EXPECT_EQ(world.bodies(), std::vector<BodyId>{fresh});
  EXPECT_EQ(world.name(fresh), "new");
  EXPECT_NEAR(world.position(fresh).x, 300, 1e-3) << "the stale handle moved the new body";
  EXPECT_EQ(world.linearVelocity(fresh), Vec2{}) << "the stale handle pushed the new body";
  EXPECT_EQ(world.angleDeg(fresh), 0) << "the stale handle turned the new body";

  // A joint goes with its body.
  JointId joint = world.createTouchJoint(fresh, {300, 400}, 100);
  ASSERT_TRUE(world.isValid(joint));
  world.destroyBody(fresh);
  EXPECT_FALSE(world.isValid(joint)) << "the joint must die with its body";
  // A joint handle goes stale like a body handle: retargeting or destroying it is ignored, and the
  // world can still be stepped with no bodies left.
  world.setTarget(joint, {0, 0});
  world.destroyJoint(joint);
  world.step(kDt);
}

TEST(PhysicsWorldTest, TouchJointPullsTheBodyToItsTarget) {
  PhysicsWorld world;
  BodyId ball = world.createBody(bodyAt({100, 100}, circle(20)));
  // The joint starts with its target at the ball's centre, so there is nothing to pull towards
  // until setTarget moves it.
  JointId joint = world.createTouchJoint(ball, {100, 100}, 1000 * world.mass(ball));
  world.setTarget(joint, {200, 150});
  // Three simulated seconds let the ball settle; the checks allow 1 px for what is left of the
  // approach.
  for (int i = 0; i < 180; ++i) world.step(kDt);
  Vec2 p = world.position(ball);
  EXPECT_NEAR(p.x, 200, 1) << "got x " << p.x;
  EXPECT_NEAR(p.y, 150, 1) << "got y " << p.y;

  world.destroyJoint(joint);
  EXPECT_FALSE(world.isValid(joint));
}

TEST(PhysicsWorldTest, MalformedFixturesAreRefused) {
  // A polygon needs a full x, y pair for each point, three to eight points, and some area. The
  // first outline has five numbers, so its last x lacks a y; nine points are one over the limit;
  // and (0,0), (10,10), (20,20) enclose nothing.
  const std::vector<std::pair<const char*, FixtureDef>> cases = {
      {"odd count", polygon({0, 0, 10, 0, 10})},
      {"two points", polygon({0, 0, 10, 0})},
      {"nine points", polygon({0, 0, 1, 0, 2, 0, 3, 1, 4, 2, 3, 3, 2, 4, 1, 4, 0, 3})},
      {"all on one line", polygon({0, 0, 10, 10, 20, 20})},
      {"no shape", FixtureDef{}},
  };
  for (const auto& [what, fixture] : cases) {
    SCOPED_TRACE(what);
    PhysicsWorld world;
    EXPECT_THROW(world.createBody(bodyAt({0, 0}, fixture)), std::logic_error);
    EXPECT_TRUE(world.bodies().empty()) << "a refused body must leave nothing behind";
  }
}

// Builds a busy little field, runs it for five seconds and returns everything observable.
std::vector<double> runField() {
  PhysicsWorld world;
  std::vector<double> trace;
  // Events enter the trace in the order they arrive, so a different contact order counts as a
  // difference even if the bodies end up in the same places.
  world.setCollisionListener([&](const CollisionEvent& e) {
    trace.push_back(e.phase == CollisionPhase::Began ? 1 : -1);
    trace.push_back(e.self.index);
    trace.push_back(e.other.index);
  });
  BodyDef ballDef = bodyAt({100, 300}, circle(25));
  ballDef.fixtures[0].density = 0.9;
  ballDef.fixtures[0].bounce = 0.1;
  std::vector<BodyId> bodies = {world.createBody(ballDef)};
  const std::vector<std::vector<double>> outlines = {
      {-38, -11, 1, -38, 39, -10, 25, 36, -25, 36},
      {39, 31, -39, 31, 1, -36},
      {-30, 30, -30, -30, 30, -30, 30, 30},
      {-45, 45, -45, -45, 45, -45, 45, 45},
  };
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    FixtureDef f = polygon(outlines[i]);
    f.categoryBits = 4;
    // Obstacles accept the ball's category alone, so the contacts in the trace are between the
    // ball and an obstacle.
    f.maskBits = 1;
    BodyId id = world.createBody(bodyAt({500, 150 + 100.0 * double(i)}, f));
    // The pushes run from (-5, -1) for the first obstacle to (-8, 1.1) for the last, all leftwards
    // to the ball's side, and the spins below from -60 to 60 deg/s.
    world.applyLinearImpulse(id, {-5.0 - double(i), 0.7 * double(i) - 1});
    world.setAngularVelocity(id, 40.0 * double(i) - 60);
    bodies.push_back(id);
  }
  for (int step = 0; step < 300; ++step) {
    world.step(kDt);
    // Runs after the 101st step, since the count starts at 0, and makes a teleport in mid-run part
    // of what must repeat.
    if (step == 100) world.setPosition(bodies[0], {250, 200});
  }
  for (BodyId id : bodies) {
    trace.push_back(world.position(id).x);
    trace.push_back(world.position(id).y);
    trace.push_back(world.angleDeg(id));
    trace.push_back(world.linearVelocity(id).x);
  }
  return trace;
}

TEST(PhysicsWorldTest, SameCallsGiveBitIdenticalResults) {
  std::vector<double> first = runField();
  std::vector<double> second = runField();
  // The final states alone fill 5 bodies x 4 values = 20 entries and each event adds three, so
  // more than 20 means that contacts happened.
  ASSERT_GT(first.size(), 20u) << "expected some contacts in the field, got none";
  EXPECT_EQ(first, second) << "two identical runs diverged";
}

}  // namespace
}  // namespace plat
