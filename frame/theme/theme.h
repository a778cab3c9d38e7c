#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "frame/storage/records.h"
#include "platform/fonts.h"

namespace vexil {

class App;

// Sets the theme's colours and images in adt and the background of every screen.
void changetolight(App& app);
void changetodark(App& app);
void changetodoge(App& app);
// Applies a theme by its stored name ("light", "dark", "doge") with its console line.
void applyTheme(App& app, const std::string& name);

// Loads the three sounds, sets the channel volumes and starts the menu music, as the
// settings record says; creates that record when it is absent.
void soundSetup(App& app, std::optional<SettingsRecord>& settings);
// Starts the menu music on channel 1 unless it already plays.
void startMenuMusic(App& app);
// Plays the click on channel 3.
void click(App& app);

// Makes the game's font families known to the library: Josefin Sans from the asset
// folder, Droid Sans Fallback from the system's fonts.
void registerFonts(plat::FontLibrary& fonts, const std::filesystem::path& assets);

// Picks the fonts and text offsets by platform and language, and the text sizes.
void fontSetup(App& app);

}  // namespace vexil
