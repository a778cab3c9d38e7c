#pragma once

#include <string>

namespace vexil {

// Values fixed per build, kept in one place.
struct BuildSettings {
  std::string appName = "Vexil";  // the window's title and the desktop's folder of its data
  std::string appId = "com.tavrilon.vexil";
  std::string adProvider = "localvideo";
  std::string makerUrl = "www.tavrilon.com";
  std::string makerName = "Tavrilon";
  std::string conceptName = "Tavrilon";
  std::string fontDesigner = "Typemade";
  std::string makerNameZh = "塔维隆";
  std::string conceptNameZh = "塔维隆";
  std::string appStorePage = "itms-apps://itunes.apple.com/app/id000000000";
  std::string playStorePage = "market://details?id=com.tavrilon.vexil";
  std::string connectivityHost = "www.tavrilon.com";
  int connectivityPort = 80;
  std::string androidLeaderboard = "vexil-leaderboard";
};

}  // namespace vexil
