/*
 * Lays out the field of one game: its measurements, four static walls and eight obstacles with
 * physics bodies, which it can then stop, hold and release. Measuring comes first, because the
 * walls, the launch edge and the obstacles' heights are worked out from W, H and rtl; stage and
 * physics must exist before anything is built. The methods that stop or turn obstacles reach each
 * body through its image, so they need makeObstacles to have run.
 */
#include "game/field.h"

namespace vexil {

std::shared_ptr<plat::Image> addWall(plat::Group& into, plat::PhysicsStage& physics, double x,
                                     double y, double w, double h) {
  auto wall = into.insert(
      plat::newImage({.file = "images/blank.png", .width = w, .height = h, .x = x, .y = y}));
  plat::BodyDef def;
  def.type = plat::BodyType::Static;
  def.fixtures.push_back({.polygon = {-w / 2, -h / 2, w / 2, -h / 2, w / 2, h / 2, -w / 2, h / 2},
                          .categoryBits = 2,
                          .maskBits = 1});
  physics.addBody(wall, def);
  return wall;
}

void Field::measure() {
  const auto& area = app.p.area();
  W = area.W;
  H = area.H;
  cx = W / 2;
  cy = H / 2;
  // Any value but "ltr", an unset one included, plays right to left.
  rtl = app.data.direction.value_or("rtl") != "ltr";
}

void Field::makeWalls() {
  struct Wall {
    double x, y, w, h;
  };
  const double in = kSideWallInset, t = kWallThickness;
  for (const Wall& w : {Wall{cx, 42, 1136, t}, Wall{cx, H - 42, 1136, t}, Wall{in, cy, t, 1136},
                        Wall{W - in, cy, t, 1136}}) {
    walls.push_back(addWall(*stage, *physics, w.x, w.y, w.w, w.h));
  }
}

void Field::makeObstacles() {
  const double s = obstacleScale(app.data.ob2tier);
  catalogue30 = obstacles::physicsData(s);
  catalogue40 = obstacles::physicsData(s);
  catalogue45 = obstacles::physicsData(s);
  std::array<long long, 8> offsets{};
  plat::Random& random = app.p.random("obstacles");
  // One vertical offset for each obstacle: with cy at 240 they wait between 160 and 320.
  for (auto& v : offsets) v = random.range(-80, 80);
  const Theme& t = app.theme();
  for (size_t i = 0; i < 8; ++i) {
    Obstacle& o = obs[i];
    o = Obstacle{};
    o.roster = &kRoster[i];
    o.half = o.roster->baseHalfSize * s;
    const std::string field = o.roster->image;
    const std::string& file = field == "cratea"     ? t.cratea
                              : field == "crateb"   ? t.crateb
                              : field == "pentagon" ? t.pentagon
                                                    : t.triangle;
    o.image = stage->insert(plat::newImage({.file = file,
                                            .width = 2 * o.half,
                                            .height = 2 * o.half,
                                            .x = launchX(),
                                            .y = cy + double(offsets[i])}));
    o.image->setName(o.roster->name);
    o.image->setVisible(false);
    // Comes last, since it reads the roster, the image and the catalogues set above.
    setObstacleBody(o, false);
  }
}

void Field::setObstacleBody(Obstacle& o, bool ghost) {
  const ObstacleCatalogue& c = o.roster->baseHalfSize == 30   ? catalogue30
                               : o.roster->baseHalfSize == 40 ? catalogue40
                                                              : catalogue45;
  // Twins have entries of their own: cratea2 as a ghost looks up "frenzycratea2".
  const std::string entry = (ghost ? "frenzy" : "") + std::string(o.roster->name);
  plat::BodyDef def;
  // Only pentagon2 carries a name: cycles are counted by it.
  if (std::string(o.roster->name) == "pentagon2") def.name = "pentagon2";
  for (const ObstacleFixture& f : c.get(entry)) def.fixtures.push_back(f.toFixtureDef());
  physics->addBody(o.image, def);
  o.ghost = ghost;
}

void Field::stopObstacles() {
  // Clears the linear velocity alone; a turning obstacle goes on turning, so holdObstacles deals
  // with the spin itself.
  for (auto& o : obs) world().setLinearVelocity(bodyOf(*o.image), {0, 0});
}

void Field::holdObstacles() {
  stopObstacles();
  for (auto& o : obs) {
    // A second hold would read the 0 set by the first and lose the real spin. A spin of 0 counts
    // as held too, since the optional is tested and not its value.
    if (o.heldSpin) continue;
    const plat::BodyId id = bodyOf(*o.image);
    o.heldSpin = world().angularVelocity(id);
    world().setAngularVelocity(id, 0);
  }
}

// Gives back the spin alone; the obstacles stay where they stand until something sets a linear
// velocity.
void Field::releaseObstacles() {
  for (auto& o : obs) {
    if (!o.heldSpin) continue;
    world().setAngularVelocity(bodyOf(*o.image), *o.heldSpin);
    o.heldSpin.reset();
  }
}

Obstacle* Field::byName(const std::string& name) {
  for (auto& o : obs)
    if (o.roster && name == o.roster->name) return &o;
  return nullptr;
}

void stopMusic(App& app) {
  app.sfx.levelbgplay = 0;
  app.sfx.backgroundplay = 0;
  app.p.audio().stopAll();
}

}  // namespace vexil
