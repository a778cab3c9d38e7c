// Vexil Online on the settings tab, while a server is named: "Online" turns it on or off and
// "Name" sets the name the world board shows, checked as the player types it.
#pragma once

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/subscription.h"
#include "frame/app.h"
#include "platform/online.h"

namespace vexil {

class OnlineRow {
 public:
  // Builds the row in `row`, a group standing where the row goes, `width` wide and its
  // buttons `height` high, with the name's check under them.
  OnlineRow(App& app, plat::OnlineService& online, plat::Group& row, double width, double height);
  ~OnlineRow();
  OnlineRow(const OnlineRow&) = delete;
  OnlineRow& operator=(const OnlineRow&) = delete;

  // A key while the name is being typed: Enter sends it and "erase" takes its last character
  // away. False for any other key, or when not typing: the back key leaves the screen as it
  // always does, as the run's replay, played with no server, has it do.
  bool key(const plat::KeyEvent& e);
  nlohmann::json state() const;
  // The screen is being left: the name no longer takes what is typed.
  void leave();

 private:
  void showOnline();
  void showName();
  void toggle();
  void startTyping();
  void stopTyping();
  void typed(const std::string& name);
  void send();
  void check(const std::string& text);
  // The buttons' text size: the theme's, or less on a row squeezed under the top bar.
  double labelSize() const { return std::min(double(app_.adt.buttonTextSize), height_ * 0.7); }

  App& app_;
  plat::OnlineService& online_;
  plat::Group& row_;
  double width_, height_;
  std::shared_ptr<plat::Button> onlineButton_, nameButton_;
  std::shared_ptr<plat::Text> field_, check_;
  bool typing_ = false;
  std::string typed_;
  std::string said_;  // the check's key or the server's answer, for the state line
  plat::Subscription text_;
  // The server answers after the screen may be gone.
  std::shared_ptr<OnlineRow*> self_;
};

}  // namespace vexil
