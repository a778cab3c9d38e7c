#include "app/runs.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "app/options.h"
#include "frame/scenes.h"

namespace vexil {

namespace {

using Saves = std::vector<std::pair<std::string, std::string>>;

// splitmix64: seeds far apart for neighbouring run numbers.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The game's saves as the writer shows them: on the disk or on their way there.
Saves savesSeen(const plat::FileWriter& writer) {
  Saves out;
  for (const std::string& name : replaySaves())
    if (auto text = writer.read(name)) out.emplace_back(name, std::move(*text));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

Runs::Runs(Config config, Host host, plat::ReplayHeader first)
    : config_(std::move(config)),
      host_(std::move(host)),
      header_(std::move(first)),
      firstSeed_(header_.seed) {}

bool Runs::beforeStep(App& app, plat::FileWriter& writer) {
  if (!config_.outbox) return false;
  plat::SceneManager& scenes = app.scenes();
  const std::string next = scenes.next();
  // Anywhere else the run goes on: a next run could not start there.
  const bool leaving = scenes.current() == scene::kGameOver && scene::isRunStart(next);
  if (!leaving) {
    declined_ = false;
    waited_ = 0;
    if (checkpointDue_) checkpoint(writer);
    return false;
  }
  if (declined_) return false;
  // The next run reads its saves from the disk, as the server will from its header.
  if (!writer.idle()) {
    if (config_.catchUpAtOnce) {
      writer.flush(std::chrono::milliseconds(0));
    } else if (++waited_ <= kCatchUpSteps) {
      return true;
    }
    if (!writer.idle()) {
      // Nothing is lost: the run goes on as recorded, and ends at the next cut or the end.
      declined_ = true;
      app.console("runs: the saves are not on the disk; the run goes on past the game over");
      return false;
    }
  }
  const StartIn start{next, app.adt.option, app.sfx.backgroundplay != 0};
  checkpointDue_ = false;
  cut(start);
  return false;
}

void Runs::cut(const StartIn& start) {
  const std::string text = host_.close(host_.state());
  const Saves now = plat::folderFiles(config_.documents, replaySaves());
  // A run that changed nothing adds nothing to the server's chain.
  const bool changed = now != header_.files;
  ++ended_;
  header_.seed = nextSeed();
  header_.date = host_.date();
  header_.files = now;
  header_.tooLarge = plat::tooLargeFiles(config_.documents, replaySaves());
  header_.start = plat::ReplayHeader::Start{start.scene, start.option, start.music};
  // The app that played the run is gone from here on. The run goes out through the next
  // app's writer: the last one went with nothing left to write, so its end held no frame.
  plat::FileWriter& writer = host_.reboot(start, header_.seed);
  config_.outbox->queue(changed ? text : std::string());
  if (checkpointed_) writer.remove(kRunCheckpoint);
  checkpointed_ = false;
  host_.open(header_);
}

void Runs::start(plat::FileWriter& writer) {
  if (!config_.outbox) return;
  const auto text = writer.read(kRunCheckpoint);
  if (!text) return;
  const auto cut = text->find('\n');
  const nlohmann::json head = cut == std::string::npos
                                  ? nlohmann::json()
                                  : nlohmann::json::parse(text->substr(0, cut), nullptr, false);
  plat::Replay replay;
  std::string error;
  if (!head.is_object() || !head.contains("scores") || !head["scores"].is_array() ||
      !plat::readReplayText(text->substr(cut + 1), version(), replay, error)) {
    // Not one of ours as written whole, or of another version: kept for a look, never sent.
    writer.save(std::string(kRunCheckpoint) + ".aside", {.put = [](plat::Files& f) {
                  f.keepAside(kRunCheckpoint);
                  return true;
                }});
    return;
  }
  config_.outbox->left(text->substr(cut + 1), head["scores"]);
  writer.remove(kRunCheckpoint);
}

void Runs::checkpoint(plat::FileWriter& writer) {
  checkpointDue_ = false;
  // A run that changed nothing has nothing to lose.
  if (savesSeen(writer) == header_.files) return;
  const nlohmann::json head = {{"scores", config_.outbox->claims()}};
  writer.write(kRunCheckpoint, head.dump() + "\n" + host_.sofar(host_.state()));
  checkpointed_ = true;
}

void Runs::end(const std::string& replay, plat::FileWriter& writer) {
  if (!config_.outbox) return;
  const bool changed = plat::folderFiles(config_.documents, replaySaves()) != header_.files;
  config_.outbox->queue(changed ? replay : std::string());
  if (checkpointed_) writer.remove(kRunCheckpoint);
  checkpointed_ = false;
}

std::uint64_t Runs::nextSeed() {
  if (config_.seedGiven) return mix(firstSeed_ + static_cast<std::uint64_t>(ended_));
  std::random_device r;
  return (static_cast<std::uint64_t>(r()) << 32) ^ r();
}

}  // namespace vexil
