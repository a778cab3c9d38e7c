// Vexil in a browser: the window backend on the page's canvas. The page passes its query as
// command-line options (?connect=HOST:PORT is --connect), the saves live in the browser's
// storage under /saves (web/pre.js) and the assets are packed beside the page under /assets.
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/options.h"
#include "frame/settings.h"
#include "platform/input.h"
#include "platform/sdl/window.h"
#include "screens/boot.h"

namespace {

// The page outlives main: the host and the app stay for as long as it is open.
std::unique_ptr<plat::WindowHost> host;
vexil::Booted booted;

}  // namespace

int main(int argc, char** argv) {
  vexil::Options o;
  std::string error;
  if (!vexil::parseOptions(argc, argv, o, error) || o.headless) {
    std::cerr << "vexil: " << (error.empty() ? "no headless run in a browser" : error) << "\n";
    return 2;
  }
  const vexil::BuildSettings settings;
  plat::WindowHost::Config c;
  if (o.deviceGiven) c.device = o.device;
  if (o.localeGiven) c.locale = o.device.locale;
  if (o.langGiven) c.language = o.device.language;
  c.title = settings.appName;
  c.documents = "/saves";
  c.assets = "/assets";
  host = std::make_unique<plat::WindowHost>(c);
  if (!host->ok()) return 1;
  booted = vexil::boot({.host = host->services(),
                        .trace = host->trace(),
                        .device = host->device(),
                        .documents = host->documents(),
                        .assets = c.assets,
                        .seed = vexil::runSeed(o),
                        .ads = o.ads,
                        .connect = o.connect,
                        // No threads in the page: each save is written when it is made.
                        .writeBehind = false});
  booted.app->start();
  return host->run(*booted.platform);
}

// The headless runner's state line, for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vexil_state() {
  static std::string line;
  line = booted.app ? booted.app->stateJson().dump() : "null";
  return line.c_str();
}

// Where the one tappable object showing `label` is, in content units, with the content area's
// size: what the page's tests tap. Null when there is not exactly one.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vexil_find(const char* label) {
  static std::string found;
  nlohmann::json j = nullptr;
  if (booted.platform) {
    plat::Platform& p = *booted.platform;
    auto view = p.scenes().view(p.scenes().current());
    std::vector<plat::DisplayPtr> hits;
    if (view) hits = plat::findTappable(*view, label);
    if (hits.size() == 1) {
      const plat::Bounds b = hits[0]->contentBounds();
      j = {{"x", (b.xMin + b.xMax) / 2},
           {"y", (b.yMin + b.yMax) / 2},
           {"W", p.area().W},
           {"H", p.area().H}};
    }
  }
  found = j.dump();
  return found.c_str();
}

// Goes to a scene as a screen would, for the page's tests of screens deep in the game.
extern "C" EMSCRIPTEN_KEEPALIVE void vexil_goto(const char* scene) {
  if (booted.app) booted.app->gotoScene(scene, 0);
}
