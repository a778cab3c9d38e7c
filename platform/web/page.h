// What the game asks of the web page around it: its dialog for alerts and word of the end.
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

}  // namespace plat::web
