#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/physics.h"

namespace vexil {

// One fixture of the shape catalogue, in content pixels relative to the body's centre.
struct ObstacleFixture {
  std::string pe_fixture_id;  // carries no meaning
  double density = 2;
  double friction = 0;
  double bounce = 0;
  int categoryBits = 4;
  int maskBits = 1;
  int groupIndex = 0;
  std::vector<double> shape;  // x1, y1, x2, y2, ...; empty for a circle
  double radius = 0;

  // The same fixture as the physics engine takes it.
  plat::FixtureDef toFixtureDef() const;
};

// The shape catalogue of the obstacles and their ghosts, built for one scale.
class ObstacleCatalogue {
 public:
  // Fixtures of an entry ("cratea", "frenzypentagon2", ...); empty for an unknown name.
  const std::vector<ObstacleFixture>& get(const std::string& name) const;
  // The fixture identifier of an entry's fixture, counted from 1.
  std::string getFixtureId(const std::string& name, int index) const;

  std::map<std::string, std::vector<ObstacleFixture>> data;
};

// The `obstacles` module: a fresh catalogue whose coordinates are multiplied by scale.
namespace obstacles {
ObstacleCatalogue physicsData(double scale = 1);
}

// One of the eight obstacles of a game, in the order the game screen makes them.
struct RosterEntry {
  const char* name;        // also its shape entry
  const char* image;       // the theme field: "cratea", "crateb", "pentagon", "triangle"
  double baseHalfSize;     // 30, 40 or 45
  int firstRound;          // the round in which it is first launched
  const char* launchOp;    // its launch operation in `mo`
  const char* checkTimer;  // the key of its out-of-field check
};
extern const RosterEntry kRoster[8];

// Obstacle scale for an obstacle-size tier: 1 / tier^0.2.
double obstacleScale(int ob2tier);

}  // namespace vexil
