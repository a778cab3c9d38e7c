#include "platform/web/page.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>
#include <utility>

namespace {

std::optional<int> answer;
std::vector<bool> stores;

// A page without a dialog of its own answers with the last button, the usual "cancel", as the
// desktop does when no message box can be shown.
// clang-format off
EM_JS(void, vexil_page_dialog, (const char* json), {
  const alert = JSON.parse(UTF8ToString(json));
  if (Module.vexilDialog) Module.vexilDialog(alert);
  else setTimeout(function() { Module._vexil_dialog_answer(alert.buttons.length); }, 0);
});

EM_JS(void, vexil_page_ended, (), {
  if (Module.vexilEnded) Module.vexilEnded();
});

EM_JS(int, vexil_page_more_contrast, (), {
  return window.matchMedia && window.matchMedia('(prefers-contrast: more)').matches ? 1 : 0;
});

EM_JS(int, vexil_page_keep_awake, (), {
  return Module.vexilAwake ? 1 : 0;
});
// clang-format on

}  // namespace

namespace plat::web {

void openDialog(const std::string& title, const std::string& message,
                const std::vector<std::string>& buttons) {
  answer.reset();
  const nlohmann::json j = {{"title", title}, {"message", message}, {"buttons", buttons}};
  vexil_page_dialog(j.dump().c_str());
}

std::optional<int> takeDialogAnswer() {
  std::optional<int> a = answer;
  answer.reset();
  return a;
}

void ended() {
  vexil_page_ended();
}

std::vector<bool> takeStoreOutcomes() {
  return std::exchange(stores, {});
}

bool prefersMoreContrast() {
  return vexil_page_more_contrast() != 0;
}

bool keepAwake() {
  return vexil_page_keep_awake() != 0;
}

}  // namespace plat::web

extern "C" EMSCRIPTEN_KEEPALIVE void vexil_dialog_answer(int button) {
  answer = button;
}

// Told by the page after each store of the saves; the game hears of it at its next round.
extern "C" EMSCRIPTEN_KEEPALIVE void vexil_saves_stored(int ok) {
  stores.push_back(ok != 0);
}
