// Score, obstacle tokens and played seconds.
#include "game/maingame.h"

namespace vexil {

void MainGame::scoreTick() {
  if (n_.ispaused) return;
  if (n_.readytoadscores == 0) {
    app.adt.score += 1;
    scoreText_->setText(std::to_string(app.adt.score));
  } else {
    registerTimer("loopagain2", app.p.timers().after(500, [this] { n_.readytoadscores = 0; }));
  }
}

void MainGame::awardObstacleToken() {
  if (n_.ispaused) return;
  if (n_.readytoaddob == 0) {
    app.data.obtokens += 1;
    app.saveData();
    showObTokens(true);
    app.adt.curobs += 1;
  } else {
    registerTimer("loopagain", app.p.timers().after(500, [this] { n_.readytoaddob = 0; }));
  }
}

void MainGame::playSecondTick() {
  if (n_.ispaused) return;
  app.data.timeplayed += 1;
  app.saveData();
  if (app.data.timeplayed >= 60) {
    app.data.timetokens += 1;
    app.data.timeplayed = 0;
    app.saveData();
    showTimeTokens(true);
    app.adt.curtimes += 1;
  }
}

void MainGame::pausegame() {}
void MainGame::resumegame() {}

}  // namespace vexil
