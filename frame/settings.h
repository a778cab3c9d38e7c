#pragma once

#include <array>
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
  // Achievements 1 to 9 on Android, where each has an identifier of its own.
  std::array<std::string, 9> androidAchievements = {
      "vexil-achievement-1", "vexil-achievement-2", "vexil-achievement-3",
      "vexil-achievement-4", "vexil-achievement-5", "vexil-achievement-6",
      "vexil-achievement-7", "vexil-achievement-8", "vexil-achievement-9"};
};

}  // namespace vexil
