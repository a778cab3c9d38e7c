// Tokens the game gives once: the compensation for a late update and the tutorial's gifts.
#pragma once

#include "frame/app.h"

namespace vexil {

enum class Gift {
  Compensation = 0,  // 2400 obstacle tokens on the compensation notice
  TutorialTokens,    // 200 obstacle tokens before the teleport lesson
  DragLesson,        // 1 obstacle token for passing the drag lesson
};

// The progress record of a new player, who is owed no compensation: it says so itself, so that
// a first launch cut short before the settings record is written never makes the player one
// who is owed it.
ProgressRecord newPlayerRecord();

// Whether the progress record in memory says the gift was paid (or was never owed).
bool giftPaid(const App& app, Gift gift);

// Pays the gift once: the tokens and the mark that they were paid go to disk in one write of
// the progress record, so a crash leaves either both or neither. False when nothing was paid:
// paid before, or the record could not be written (memory is then as it was, and the gift can
// still be given).
bool payGift(App& app, Gift gift, int obtokens, int timetokens = 0);

}  // namespace vexil
