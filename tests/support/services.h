// A service that answers later (the online game service, the ads) made on its own, with
// nothing of the app: a clock the test drives, a stage and overlay of its own, a documents
// folder written at once, and what it reports and tells the console kept. The fuzz targets
// use it too, so it is this header alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/timers.h"
#include "engine/transition.h"
#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/overlay.h"
#include "platform/platform.h"

namespace vexil::testing {

struct ServiceRig {
  // The stage is the content area the service's views are laid out in.
  explicit ServiceRig(const std::filesystem::path& documents, double stageW = 320,
                      double stageH = 480)
      : files(documents), stage(stageW, stageH) {
    files.setDurable(false);
    // As the app does: the writer's lines, the name a copy was kept as, are console lines.
    writer.onNote([this](const std::string& l) { console.push_back(l); });
  }
  ServiceRig(const ServiceRig&) = delete;
  ServiceRig& operator=(const ServiceRig&) = delete;

  // What the service is made with; it holds on to the rig.
  plat::ServiceContext context() {
    return {.timers = timers,
            .transitions = transitions,
            .report = [this](const nlohmann::json& j) { reports.push_back(j); },
            .files = writer,
            .unixSeconds = [this] { return now; },
            .localDay = nullptr,
            .console = [this](const std::string& l) { console.push_back(l); },
            .overlay = overlay};
  }

  // Lets the answers due now arrive.
  void settle() { timers.update(timers.now() + 1); }
  // Frame steps of 1000/60 ms up to `ms` from now.
  void wait(double ms) {
    const double end = timers.now() + ms;
    for (double t = timers.now(); t < end - 1e-9;) {
      t = std::min(end, t + 1000.0 / 60);
      timers.update(t);
      transitions.update(t);
    }
  }

  plat::Timers timers;
  plat::Transitions transitions{[this] { return timers.now(); }};
  plat::Files files;
  plat::FileWriter writer{files, plat::FileWriter::Mode::Inline};
  plat::Stage stage;
  plat::InputRouter input{stage};
  plat::Overlay overlay{stage, input};
  // The wall clock the service dates its record by: 2026-06-15 12:00 UTC, the headless
  // runner's day.
  std::int64_t now = 1781524800;
  std::vector<nlohmann::json> reports;
  std::vector<std::string> console;
};

}  // namespace vexil::testing
