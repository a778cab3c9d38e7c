#include "frame/text/text.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace vexil {

namespace {

// Written in this order at every launch; nothing reads them back.
constexpr const char* kExportedLangs[] = {"en", "fr", "es", "zhtw", "zhcn"};

std::string lowerCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const std::string& Texts::at(const std::string& key) const {
  if (auto it = chosen_.find(key); it != chosen_.end()) return it->second;
  if (told_.insert(key).second && console_) console_("missing text: " + key + " (" + lang_ + ")");
  if (auto it = english_.find(key); it != english_.end()) return it->second;
  return bare_.emplace(key, key).first->second;
}

std::string chooseLang(const std::string& locale, const std::string& preferredLanguage) {
  // The preferred language overrides the locale: a Hong Kong device set to simplified
  // script reads simplified.
  if (preferredLanguage == "zh-hant") return "zhtw";
  if (preferredLanguage == "zh-hans") return "zhcn";
  if (locale == "zh_TW" || locale == "zh_HK") return "zhtw";
  if (locale == "zh_CN") return "zhcn";
  return "en";
}

std::string chooseLanguage(std::map<std::string, TextTable>& tables, Storage& storage,
                           const plat::DeviceInfo& device,
                           const std::function<void(const std::string&)>& console) {
  for (const char* code : kExportedLangs) {
    nlohmann::json table = nlohmann::json::object();  // an empty table is {}, not null
    for (const auto& [key, text] : tables[code]) table[key] = text;
    storage.plainSave(table, std::string(code) + ".txt");
  }

  const std::string language = lowerCased(device.language);
  console("lang  " + language);
  console(device.locale);
  return chooseLang(device.locale, language);
}

}  // namespace vexil
