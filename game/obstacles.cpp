/*
 * Describes the obstacles: a fixed roster, and a catalogue of collision shapes built for a given
 * scale. physicsData multiplies four base outlines by the scale and files each under four names,
 * solid and ghost for both twins; get then finds them by name, and toFixtureDef hands them to the
 * physics engine.
 */
#include "game/obstacles.h"

#include <cmath>

#include "engine/exactmath.h"

namespace vexil {

// Each name must match a catalogue entry, or get returns no fixtures and the body has no shape.
// The rounds run from 1 to 8 without a repeat, so one obstacle joins in each.
const RosterEntry kRoster[8] = {
    {"cratea", "cratea", 30, 2, "movecratea", "mbo1"},
    {"cratea2", "cratea", 30, 6, "movecratea2", "mbo7"},
    {"pentagon", "pentagon", 40, 5, "movepentagon", "mbo3"},
    {"pentagon2", "pentagon", 40, 1, "movepentagon2", "mbo4"},
    {"triangle", "triangle", 40, 4, "movetriangle", "mbo5"},
    {"triangle2", "triangle", 40, 3, "movetriangle2", "mbo6"},
    {"crateb", "crateb", 45, 7, "movecrateb", "mbo2"},
    {"crateb2", "crateb", 45, 8, "movecrateb2", "mbo8"},
};

double obstacleScale(int ob2tier) {
  // A tier below 1 counts as 1, giving full size. Tier 32 gives 1 / 2 = 0.5, so a half size of 30
  // becomes 15.
  return 1.0 / plat::exact::pow(std::max(1, ob2tier), 0.2);
}

plat::FixtureDef ObstacleFixture::toFixtureDef() const {
  plat::FixtureDef f;
  f.polygon = shape;
  f.radius = radius;
  f.density = density;
  f.friction = friction;
  f.bounce = bounce;
  f.categoryBits = static_cast<std::uint16_t>(categoryBits);
  f.maskBits = static_cast<std::uint16_t>(maskBits);
  f.groupIndex = static_cast<std::int16_t>(groupIndex);
  return f;
}

const std::vector<ObstacleFixture>& ObstacleCatalogue::get(const std::string& name) const {
  // Static, because the method returns a reference: a local empty vector would be gone by the time
  // the caller read it.
  static const std::vector<ObstacleFixture> none;
  auto it = data.find(name);
  return it == data.end() ? none : it->second;
}

std::string ObstacleCatalogue::getFixtureId(const std::string& name, int index) const {
  const auto& f = get(name);
  if (index < 1 || index > static_cast<int>(f.size())) return "";
  return f[static_cast<size_t>(index - 1)].pe_fixture_id;
}

namespace obstacles {

ObstacleCatalogue physicsData(double scale) {
  // Vertex lists run clockwise as seen on screen (y down), at scale 1.
  struct Geometry {
    const char* name;
    std::vector<double> shape;
  };
  const Geometry geometry[] = {
      {"pentagon", {-38, -11, 1, -38, 39, -10, 25, 36, -25, 36}},
      {"triangle", {39, 31, -39, 31, 1, -36}},
      {"cratea", {-30, 30, -30, -30, 30, -30, 30, 30}},
      {"crateb", {-45, 45, -45, -45, 45, -45, 45, 45}},
  };
  ObstacleCatalogue c;
  for (const Geometry& g : geometry) {
    for (const char* suffix : {"", "2"}) {
      ObstacleFixture solid;
      for (double v : g.shape) solid.shape.push_back(v * scale);
      solid.radius *= scale;
      // Copied after the scaling, so the ghost has the solid's exact outline. Its mask of 0
      // accepts no category, so it collides with nothing.
      ObstacleFixture ghost = solid;
      ghost.categoryBits = 16;
      ghost.maskBits = 0;
      const std::string name = std::string(g.name) + suffix;
      c.data[name] = {solid};
      c.data["frenzy" + name] = {ghost};
    }
  }
  return c;
}

}  // namespace obstacles

}  // namespace vexil
