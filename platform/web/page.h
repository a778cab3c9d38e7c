// What the game asks of the web page around it: its dialog for alerts, word of the end, how
// its stores of the saves went and the look the browser asks for.
// Only the web build has these; the page (web/index.html) supplies the other half.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plat::web {

// Opens the page's dialog; the button pressed, numbered from 1, comes from takeDialogAnswer().
void openDialog(const std::string& title, const std::string& message,
                const std::vector<std::string>& buttons);
// The answer to the open dialog once it is given, once.
std::optional<int> takeDialogAnswer();
// The app has ended: the page says so in place of the game.
void ended();
// The ends of the page's stores of the saves folder in the browser since the last call, in
// order: true for one that kept everything, false for one that failed (web/pre.js).
std::vector<bool> takeStoreOutcomes();
// Whether the browser asks for more contrast (prefers-contrast: more).
bool prefersMoreContrast();
// Whether the page wants a round at every animation frame even on an idle screen: while a
// script plays on the page's clock (Module.vexilAwake).
bool keepAwake();

}  // namespace plat::web
