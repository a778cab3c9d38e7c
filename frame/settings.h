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
  // The game's number on the App Store, which names its page there.
  std::string appStoreId = "000000000";
  std::string playStorePage = "market://details?id=com.tavrilon.vexil";
  std::string connectivityHost = "www.tavrilon.com";
  int connectivityPort = 80;
  std::string androidLeaderboard = "vexil-leaderboard";
  // Achievements 1 to 9 on Android, where each has an identifier of its own.
  std::array<std::string, 9> androidAchievements = {
      "vexil-achievement-1", "vexil-achievement-2", "vexil-achievement-3",
      "vexil-achievement-4", "vexil-achievement-5", "vexil-achievement-6",
      "vexil-achievement-7", "vexil-achievement-8", "vexil-achievement-9"};

  std::string appStorePage() const { return "itms-apps://itunes.apple.com/app/id" + appStoreId; }
};

// Scheme-less addresses are web pages; the hosts open only web and store addresses.
inline std::string webAddress(const std::string& url) {
  return url.find("://") == std::string::npos ? "http://" + url : url;
}

}  // namespace vexil
