/*
 * Marks each gift as one bit of the progress record, tested before paying and saved together with
 * the tokens.
 */
#include "game/gifts.h"

namespace vexil {

namespace {

int bit(Gift gift) {
  return 1 << static_cast<int>(gift);
}

}  // namespace

ProgressRecord newPlayerRecord() {
  ProgressRecord r;
  r.gifts = bit(Gift::Compensation);
  return r;
}

bool giftPaid(const App& app, Gift gift) {
  return (app.data.gifts.value_or(0) & bit(gift)) != 0;
}

bool payGift(App& app, Gift gift, int obtokens, int timetokens) {
  if (giftPaid(app, gift)) return false;
  // Taken before any change, so a failed save can undo both tokens and mark.
  const ProgressRecord before = app.data;
  addCount(app.data.obtokens, obtokens);
  addCount(app.data.timetokens, timetokens);
  app.data.gifts = app.data.gifts.value_or(0) | bit(gift);
  if (!app.saveData()) {
    app.data = before;
    return false;
  }
  return true;
}

}  // namespace vexil
