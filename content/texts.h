// The game's texts in every language.
#pragma once

#include <map>
#include <string>

#include "frame/settings.h"
#include "frame/text/text.h"

namespace vexil {

// The five tables by language code: "en", "zhtw", "zhcn", "fr" (empty), "es" (empty).
std::map<std::string, TextTable> buildTextTables(const BuildSettings& settings);

}  // namespace vexil
