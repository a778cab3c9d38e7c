/*
 * Stands in for sound and system services by writing each request to the trace instead of carrying
 * it out. Audio calls also update a per-channel state, which later events take their volume from.
 * Alerts wait in a queue until answerAlert picks a button for the oldest one.
 */
#include "platform/headless/recorder.h"

#include <ctime>

namespace plat {

void RecordedAudio::emit(const std::string& command, int channel, const std::string& file) {
  nlohmann::json f = {{"command", command}};
  // Channel 0 marks a command that concerns no single channel, such as load or stopall, and is
  // left out of the event. The lookup uses find so that reporting never creates a channel.
  if (channel > 0) {
    f["channel"] = channel;
    auto it = channels_.find(channel);
    f["volume"] = it == channels_.end() ? 1.0 : it->second.volume;
  }
  if (!file.empty()) f["file"] = file;
  trace_.emit("sound", std::move(f));
}

bool RecordedAudio::load(const std::string& path) {
  loaded_.insert(path);
  emit("load", 0, path);
  return true;
}

int RecordedAudio::play(const std::string& path, int channel, int loops) {
  // A channel used before keeps its volume: after setVolume(2, 0.5), a play on channel 2 reports
  // 0.5.
  Channel& c = channels_[channel];
  c.file = path;
  c.loops = loops;
  c.playing = true;
  c.paused = false;
  nlohmann::json f = {{"command", "play"},
                      {"channel", channel},
                      {"file", path},
                      {"volume", c.volume},
                      {"loops", loops}};
  trace_.emit("sound", std::move(f));
  return channel;
}

void RecordedAudio::setVolume(int channel, double volume) {
  // Stored before the event goes out, since emit reads the volume back from the channel.
  channels_[channel].volume = volume;
  emit("volume", channel, "");
}

double RecordedAudio::volume(int channel) const {
  auto it = channels_.find(channel);
  return it == channels_.end() ? 1.0 : it->second.volume;
}

void RecordedAudio::pause(int channel) {
  auto it = channels_.find(channel);
  // Only a playing channel becomes paused, but the event is traced either way.
  if (it != channels_.end() && it->second.playing) it->second.paused = true;
  emit("pause", channel, "");
}

void RecordedAudio::resume(int channel) {
  auto it = channels_.find(channel);
  if (it != channels_.end()) it->second.paused = false;
  emit("resume", channel, "");
}

void RecordedAudio::stop(int channel) {
  auto it = channels_.find(channel);
  if (it != channels_.end()) it->second.playing = it->second.paused = false;
  emit("stop", channel, "");
}

void RecordedAudio::stopAll() {
  for (auto& [n, c] : channels_) c.playing = c.paused = false;
  emit("stopall", 0, "");
}

void RecordedSystem::console(const std::string& line) {
  trace_.emit("console", {{"text", line}});
}

void RecordedSystem::showAlert(Alert alert) {
  trace_.emit("alert",
              {{"title", alert.title}, {"message", alert.message}, {"buttons", alert.buttons}});
  alerts_.push_back(std::move(alert));
}

bool RecordedSystem::answerAlert(int n) {
  if (alerts_.empty()) return false;
  // Buttons count from 1: with two of them, 0 and 3 are refused and the alert stays first in the
  // queue.
  if (n < 1 || n > static_cast<int>(alerts_.front().buttons.size())) return false;
  Alert a = std::move(alerts_.front());
  // Removed before its handler runs, so an alert shown by the handler joins a queue that no longer
  // holds this one.
  alerts_.pop_front();
  if (a.onAnswer) a.onAnswer(n);
  return true;
}

void RecordedSystem::openUrl(const std::string& url) {
  trace_.emit("url", {{"url", url}});
}

void RecordedSystem::requestExit() {
  // Repeated requests leave a single exit event in the trace.
  if (exit_) return;
  exit_ = true;
  trace_.emit("exit");
}

CalendarDay RecordedSystem::localDay(std::int64_t unixSeconds) const {
  return calendarDay(unixSeconds, false);
}

ConnectPlan RecordedSystem::planConnect(const std::string& host, int port) const {
  // A set networkUp decides the answer by itself; otherwise the plan names connectTo, or the asked
  // host and port when that is empty.
  if (networkUp) return {networkUp, {}};
  return {std::nullopt, connectTo.value_or(Endpoint{host, port})};
}

}  // namespace plat
