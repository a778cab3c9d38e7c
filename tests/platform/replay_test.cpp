/*
 * Checks that newReplayFile prunes old replays, leaves other files alone and returns an unused
 * name built from the UTC time.
 */
#include "platform/replay.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

TEST(ReplayFiles, ANewOneKeepsTheNewestAndNamesItToSortLast) {
  TempDir dir;
  const auto folder = dir.path() / "replays";
  std::filesystem::create_directories(folder);
  for (int day = 10; day < 22; ++day)
    std::ofstream(folder / ("2026-12-" + std::to_string(day) + "T10-00-00Z.vexil-replay"));
  std::ofstream(folder / "notes.txt");
  // 2026-12-25 14:03:22 UTC
  const auto file = plat::newReplayFile(folder, 1798207402, 10);
  EXPECT_EQ(file.filename(), "2026-12-25T14-03-22Z.vexil-replay");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    left.push_back(e.path().filename().string());
  // Directory iteration has no defined order.
  std::sort(left.begin(), left.end());
  // The limit of 10 includes the replay about to be written, so of the 10th to the 21st only the
  // nine from the 13th on stay. The returned path is not on disk yet, or there would be eleven
  // entries.
  ASSERT_EQ(left.size(), 10u) << "nine old replays and the notes";
  EXPECT_EQ(left.front(), "2026-12-13T10-00-00Z.vexil-replay");
  EXPECT_EQ(left.back(), "notes.txt");
  // A second run in the same second keeps the first.
  std::ofstream(file).put('x');
  EXPECT_EQ(plat::newReplayFile(folder, 1798207402, 10).filename(),
            "2026-12-25T14-03-22Z-2.vexil-replay");
}

}  // namespace
}  // namespace vexil::testing
