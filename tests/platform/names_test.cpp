// The rules a display name keeps, as the game checks them while the player types and the
// server checks them again.
#include "platform/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::NameProblem;

TEST(Names, EachNameBreaksTheFirstRuleItBreaks) {
  struct Case {
    std::string name;
    NameProblem problem;
  };
  const std::vector<Case> cases = {
      {"Ada", NameProblem::None},
      {"A", NameProblem::None},
      {"Ada Lovelace", NameProblem::None},
      {std::string(20, 'a'), NameProblem::None},
      {std::string(21, 'a'), NameProblem::TooLong},
      // Twenty characters of three bytes each: code points are counted, not bytes.
      {[] {
         std::string s;
         for (int i = 0; i < 20; ++i) s += "中";
         return s;
       }(),
       NameProblem::None},
      {"\xf0\x9f\x98\x80", NameProblem::None},  // an emoji, four bytes
      {"", NameProblem::Empty},
      {" Ada", NameProblem::EdgeSpace},
      {"Ada ", NameProblem::EdgeSpace},
      {" ", NameProblem::EdgeSpace},
      {"A\tB", NameProblem::Unprintable},
      {"A\x7f", NameProblem::Unprintable},
      {"A\xc2\x85", NameProblem::Unprintable},      // a C1 control
      {"A\xe2\x80\x8b", NameProblem::Unprintable},  // a zero-width space
      {"A\xe2\x80\xae", NameProblem::Unprintable},  // a right-to-left override
      {"A\xc2\xad", NameProblem::Unprintable},      // a soft hyphen, a format character
      {"A\xe2\x81\xa0", NameProblem::Unprintable},  // a word joiner
      {"A\xee\x80\x80", NameProblem::Unprintable},  // private use
      {"A\xef\xbf\xbe", NameProblem::Unprintable},  // a non-character
      {"A\xef\xb7\x90", NameProblem::Unprintable},  // another
      {"A\xff", NameProblem::NotText},
      {"A\xc0\xaf", NameProblem::NotText},      // an overlong slash
      {"A\xed\xa0\x80", NameProblem::NotText},  // a surrogate
      {"A\xe4\xb8", NameProblem::NotText},      // cut short
      // The length is checked before the characters, as the server does.
      {std::string(21, '\t'), NameProblem::TooLong},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::nameProblem(c.name), c.problem) << "\"" << c.name << "\"";
}

TEST(Names, EraseTakesAwayTheLastCharacterWhole) {
  EXPECT_EQ(plat::withoutLast("Ada"), "Ad");
  EXPECT_EQ(plat::withoutLast("A中"), "A");
  EXPECT_EQ(plat::withoutLast("\xf0\x9f\x98\x80"), "");
  EXPECT_EQ(plat::withoutLast(""), "");
}

}  // namespace
