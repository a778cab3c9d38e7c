#pragma once

#include <map>
#include <string>

#include "frame/settings.h"

namespace vexil {

class App;

// One language's UI strings by short key.
using TextTable = std::map<std::string, std::string>;

// The five tables by language code: "en", "zhtw", "zhcn", "fr" (empty), "es" (empty).
std::map<std::string, TextTable> buildTextTables(const BuildSettings& settings);

// The language code ("en", "zhtw" or "zhcn") for a locale identifier such as "zh_TW" and a
// lower-cased preferred language such as "zh-hant"; the preferred language wins.
std::string chooseLang(const std::string& locale, const std::string& preferredLanguage);

// Builds the tables, writes their copies "<code>.txt", and sets app.curlang and app.adt.l
// from the device's locale and preferred language.
void chooseLanguage(App& app);

}  // namespace vexil
