/*
 * Checks the obstacle table as plain data, with no game running. Each test builds its own
 * catalogue, looks entries up by name and compares filters, outlines or scale with fixed figures.
 * Only the mass test needs a physics world, since mass comes from a body made with the entry's
 * fixture.
 */
#include "game/obstacles.h"

#include <gtest/gtest.h>

#include "engine/physics.h"

namespace vexil {
namespace {

TEST(ObstacleCatalogue, SixteenEntriesWithTheirFilters) {
  const ObstacleCatalogue c = obstacles::physicsData();
  EXPECT_EQ(c.data.size(), 16u);
  for (const char* shape : {"pentagon", "triangle", "cratea", "crateb"}) {
    // Four shapes, two copies and a solid and a frenzy form of each make the 16 entries.
    for (const std::string& copy : {std::string(shape), std::string(shape) + "2"}) {
      ASSERT_EQ(c.get(copy).size(), 1u) << copy;
      const ObstacleFixture& solid = c.get(copy)[0];
      EXPECT_EQ(solid.categoryBits, 4) << copy;
      EXPECT_EQ(solid.maskBits, 1) << copy;
      EXPECT_EQ(solid.density, 2);
      EXPECT_EQ(solid.friction, 0);
      EXPECT_EQ(solid.bounce, 0);
      // A mask of 0 matches no category, so a frenzy form collides with nothing though its outline
      // is the solid one's.
      const ObstacleFixture& ghost = c.get("frenzy" + copy).at(0);
      EXPECT_EQ(ghost.categoryBits, 16) << copy;
      EXPECT_EQ(ghost.maskBits, 0) << copy;
      EXPECT_EQ(ghost.shape, solid.shape);
    }
  }
  EXPECT_EQ(c.get("triangle")[0].shape, (std::vector<double>{39, 31, -39, 31, 1, -36}));
  EXPECT_TRUE(c.get("hexagon").empty());
  EXPECT_EQ(c.getFixtureId("cratea", 1), "");
}

TEST(ObstacleCatalogue, ScalingBuildsAFreshTableEachTime) {
  ObstacleCatalogue a = obstacles::physicsData(0.5);
  const ObstacleCatalogue b = obstacles::physicsData(0.5);
  EXPECT_EQ(a.get("crateb")[0].shape[0], -22.5);
  // Writing through one catalogue would show up in b, or in the next one built, if they shared
  // lists.
  a.data["crateb"][0].shape[0] = 99;
  EXPECT_EQ(b.get("crateb")[0].shape[0], -22.5) << "catalogues never share lists";
  EXPECT_EQ(obstacles::physicsData(0.5).get("crateb")[0].shape[0], -22.5);
  EXPECT_EQ(obstacles::physicsData(0.5).get("pentagon2")[0].shape, a.get("pentagon")[0].shape);
}

TEST(ObstacleCatalogue, MassesAndImageSidesByTier) {
  plat::PhysicsWorld world(60);
  const ObstacleCatalogue c = obstacles::physicsData();
  struct Mass {
    const char* entry;
    double kg;
  };
  // Mass is density times area, at 3600 square pixels to the square metre: the triangle's 78 by 67
  // / 2 = 2613 gives 0.726, times 2 is 1.452.
  for (const Mass& m : {Mass{"pentagon", 2.229}, Mass{"triangle", 1.452}, Mass{"cratea", 2.0},
                        Mass{"crateb", 4.5}}) {
    plat::BodyDef def;
    def.fixtures.push_back(c.get(m.entry)[0].toFixtureDef());
    EXPECT_NEAR(world.mass(world.createBody(def)), m.kg, 0.001) << m.entry;
  }
  struct Sides {
    int tier;
    double a, p, b;  // crate a, pentagon and triangle, crate b
  };
  for (const Sides& s :
       {Sides{1, 60, 80, 90}, Sides{2, 52.23, 69.64, 78.35}, Sides{3, 48.16, 64.22, 72.25},
        Sides{5, 43.49, 57.98, 65.23}, Sides{10, 37.86, 50.48, 56.79}}) {
    // The sides fit tier to the power -0.2: tier 2 gives 0.8706, so 60 becomes 52.23.
    const double k = obstacleScale(s.tier);
    EXPECT_NEAR(2 * 30 * k, s.a, 0.01) << "tier " << s.tier;
    EXPECT_NEAR(2 * 40 * k, s.p, 0.01) << "tier " << s.tier;
    EXPECT_NEAR(2 * 45 * k, s.b, 0.01) << "tier " << s.tier;
  }
}

TEST(ObstacleCatalogue, OutlinesLieInsideTheirImages) {
  const ObstacleCatalogue c = obstacles::physicsData();
  for (const RosterEntry& r : kRoster) {
    const auto& shape = c.get(r.name)[0].shape;
    // x and y alternate in the list, and both have the same limit because the images are square.
    for (size_t i = 0; i < shape.size(); ++i)
      EXPECT_LE(std::abs(shape[i]), r.baseHalfSize) << r.name;
  }
}

}  // namespace
}  // namespace vexil
