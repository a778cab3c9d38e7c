#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/over.h"
#include "platform/platform.h"
#include "platform/replay.h"
#include "platform/trace.h"

namespace plat {

// Input made up for a window under test, pushed as SDL events when the run reaches its step:
// the mouse at a point of the content, a key by SDL's name ("P", "Return", "F11"), the window
// minimised or restored, or the window closed.
struct SyntheticInput {
  enum class Kind { MouseDown, MouseMove, MouseUp, KeyDown, KeyUp, Minimize, Restore, Close };
  long long step = 0;
  Kind kind = Kind::MouseDown;
  double x = 0, y = 0;
  std::string key;
  bool alt = false;
};

// The real backend: a window with its renderer, SDL_mixer channels, message boxes, fonts
// and the desktop's preferences, driving a Platform in fixed steps.
class WindowHost {
 public:
  // The look: the window's title, and the desktop itself where no phone is emulated.
  struct Config : HostLook {
    std::string prefOrg, prefApp;     // where the desktop keeps the app's data
    std::filesystem::path documents;  // empty: the desktop's own place for the app
    std::filesystem::path assets;
    std::string traceFile;  // empty: no trace
    bool exitAfterFirstFrame = false;
    std::vector<SyntheticInput> synthetic;  // in the order of their steps
  };

  explicit WindowHost(Config config);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // False, with a message on stderr, when there is no window to be had.
  bool ok() const;
  // Whether the pictures the window draws scale smoothly (linear filtering) rather than by
  // nearest pixels.
  bool scalesSmoothly() const;
  // The device the window is, or emulates.
  const DeviceInfo& device() const;
  // The documents folder: the one asked for, else the desktop's place for the app's data.
  std::filesystem::path documents() const;
  // The same, before any host is made.
  static std::filesystem::path documentsFor(const Config& config);
  // A native alert that needs no window, for a launch refused before one opens.
  static void refuse(const std::string& title, const std::string& message);
  // What a Platform is made with; the host keeps them until it goes.
  Platform::Host services();
  // Where the run is recorded; none without a trace file.
  Trace* trace();
  // Records the run's input as a replay for `file`, from `header` on; false, with the reason,
  // when the file can never be written. The replay is written at the end of the run. The
  // calendar is then read once a round, so that the replay sees it.
  bool record(const std::filesystem::path& file, const ReplayHeader& header, std::string& error);
  // Whether the run's replay was written at its end.
  bool recorded() const;
  // The app's part of the state line that ends a recording.
  void setAppState(std::function<nlohmann::json()> state);
  // Plays a replay's input, from the calendar `date` on, instead of the player's; the run
  // ends at the replay's state, which endState() then holds.
  void replay(std::vector<ReplayInput> inputs, std::int64_t date);
  const nlohmann::json& endState() const;
  // Why the replay could not be played on, when it could not (run() then gives 2).
  const std::string& replayError() const;

  // Runs steps and draws frames until the app or the player ends it; gives the process's
  // exit status.
  int run(Platform& platform);

  // Called before each step while the run goes; true holds the step (the screen stays).
  void setBeforeStep(std::function<bool()> hook);
  // From within the run: goes on with `platform`, a fresh app that replaces the one run so
  // far, from its first step. `leaving`, what the last one showed, fades out under it.
  void drive(Platform& platform, std::shared_ptr<Group> leaving);
  // A platform shown and stepped in the app's place: a watched replay.
  using Over = plat::Over;
  // From within the run (before a step): shows `over` from the next round on.
  void showOver(Over over);
  // The state line of the app being run now.
  nlohmann::json stateNow();
  // Ends the recording at the step the run is at, in `state`, writing nothing; its text.
  std::string closeRecording(const nlohmann::json& state);
  // The recording so far, ended as closeRecording() would end it, and left open.
  std::string recordingSoFar(const nlohmann::json& state) const;
  // The recording's text: at the run's end, the whole of it.
  const std::string& recordingText() const;
  // Shows the alerts asked for since the run ended, over the window, before it closes.
  void showPendingAlerts();
  // What the app does as the run ends, after the host's last flush; it is given the host's exit
  // status and gives the process's. Called at the end of run(), or, when a signal ends the
  // process while a box holds the loop, on the thread that heard the signal.
  void setEnding(std::function<int(int status)> ending);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
