#include "platform/script.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vexil::testing {
namespace {

struct Parsed {
  bool ok = false;
  std::vector<plat::ScriptCommand> commands;
  std::string error;
};

Parsed parse(const std::string& text) {
  Parsed p;
  std::istringstream in(text);
  int line = 0;
  p.ok = plat::parseScript(in, p.commands, p.error, line);
  return p;
}

// Editors on some systems start a text with a byte-order mark; it is no part of the first
// command.
TEST(ScriptText, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  const Parsed p = parse("\xEF\xBB\xBFwait 10\nstate\n");
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.commands.size(), 2u);
  EXPECT_EQ(p.commands[0].verb, "wait");
  // Only before the first line.
  EXPECT_FALSE(parse("wait 10\n\xEF\xBB\xBFstate\n").ok);
}

// The script's calendar reaches as far as --date does: the end of the year 9999.
TEST(ScriptText, DateGoesToTheCommandLinesLastDateAndNoFurther) {
  for (const char* date : {"0", "100000000001", "253402300799"}) {
    const Parsed p = parse(std::string("date ") + date + "\n");
    EXPECT_TRUE(p.ok) << date << ": " << p.error;
  }
  for (const char* date : {"253402300800", "-1", "1e12", "5.5"}) {
    const Parsed p = parse(std::string("date ") + date + "\n");
    EXPECT_FALSE(p.ok) << date;
    EXPECT_NE(p.error.find("253402300799"), std::string::npos) << date << ": " << p.error;
  }
}

}  // namespace
}  // namespace vexil::testing
