// A gift or a reward whose inline save fails (the page saves inline) is not paid: the record
// in memory is as it was, and the next try, with the disk back, pays it once.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/achievements.h"
#include "game/gifts.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

struct Case {
  const char* what;
  std::function<bool(App&)> pay;
  long long ob, time;  // what it pays
};

TEST(RollbackTest, APaymentWhoseInlineSaveFailsIsNotMadeAndIsMadeOnceLater) {
  const Case cases[] = {
      {"the tutorial's gift", [](App& app) { return payGift(app, Gift::TutorialTokens, 200); }, 200,
       0},
      {"achievement 2's reward", [](App& app) { return takeReward(app, 2); },
       achievement(2).currency == Currency::Time ? 0 : achievement(2).reward,
       achievement(2).currency == Currency::Time ? achievement(2).reward : 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir docs;
    Harness h({.documents = &docs, .writeBehind = false});
    h.launch();
    App& app = *h.app;
    app.ac.a[1] = true;
    ASSERT_TRUE(app.saveAc());
    const ProgressRecord before = app.data;

    app.p.files().setFaultHook([](plat::FileOp, const std::string&) { return false; });
    EXPECT_FALSE(c.pay(app)) << "a failed save is no payment";
    app.p.files().setFaultHook(nullptr);
    EXPECT_EQ(app.data.obtokens, before.obtokens);
    EXPECT_EQ(app.data.timetokens, before.timetokens);
    EXPECT_EQ(app.data.gifts, before.gifts);
    EXPECT_EQ(app.data.acpaid, before.acpaid);
    EXPECT_FALSE(app.ac.g[1]);

    EXPECT_TRUE(c.pay(app)) << "paid once the disk is back";
    EXPECT_FALSE(c.pay(app)) << "and only once";
    app.loadData();
    EXPECT_EQ(app.data.obtokens, before.obtokens + c.ob);
    EXPECT_EQ(app.data.timetokens, before.timetokens + c.time);
  }
}

}  // namespace
}  // namespace vexil::testing
