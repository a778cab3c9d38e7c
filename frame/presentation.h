// How the app looks and sounds: the theme in force, its sounds and its fonts, as the records
// and the device say.
#pragma once

#include <optional>
#include <string>

#include "frame/storage/records.h"
#include "frame/theme/theme.h"

namespace vexil {

class App;

// Puts the row's theme in force, with the high contrast of the settings, and gives every
// screen its background.
void setTheme(App& app, const ThemeRow& row);
// The same by the stored name, with its console line ("Default is Dark"); an unknown name
// (a damaged record) gets the default theme rather than none at all.
void applyTheme(App& app, const std::string& name);

// Loads the three sounds, sets the channel volumes and starts the menu music, as the
// settings record says; creates that record when it is absent.
void soundSetup(App& app, std::optional<SettingsRecord>& settings);
// Starts the menu music on channel 1 unless it already plays.
void startMenuMusic(App& app);
// Plays the click on channel 3.
void click(App& app);

// Picks the fonts and text offsets by platform and language, and the text sizes.
void fontSetup(App& app);

}  // namespace vexil
