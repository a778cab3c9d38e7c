#pragma once

#include <functional>
#include <map>
#include <string>

#include "frame/storage/storage.h"
#include "platform/device.h"

namespace vexil {

// One language's UI strings by short key.
using TextTable = std::map<std::string, std::string>;

// The language code ("en", "zhtw" or "zhcn") for a locale identifier such as "zh_TW" and a
// lower-cased preferred language such as "zh-hant"; the preferred language wins.
std::string chooseLang(const std::string& locale, const std::string& preferredLanguage);

// Writes the tables' copies "<code>.txt" and gives the language code of the device's locale
// and preferred language, saying both on the console.
std::string chooseLanguage(std::map<std::string, TextTable>& tables, Storage& storage,
                           const plat::DeviceInfo& device,
                           const std::function<void(const std::string&)>& console);

}  // namespace vexil
