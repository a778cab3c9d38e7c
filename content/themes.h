// The themes a player can choose.
#pragma once

#include <span>

#include "frame/theme/theme.h"

namespace vexil {

// The theme table, in the order of the settings screen; the first is the default.
std::span<const ThemeRow> themeRows();

}  // namespace vexil
