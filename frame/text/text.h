#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "frame/storage/storage.h"
#include "platform/device.h"

namespace vexil {

// One language's UI strings by short key.
using TextTable = std::map<std::string, std::string>;

// The texts the screens show, in the chosen language. A key that language lacks is shown in
// English, and a key no table has as the key itself: a missing translation is a wrong word on
// the screen, not the end of the game. Each miss is said once on the console.
class Texts {
 public:
  using Console = std::function<void(const std::string&)>;
  Texts() = default;
  Texts(TextTable chosen, std::string lang, TextTable english, Console console)
      : chosen_(std::move(chosen)),
        english_(std::move(english)),
        lang_(std::move(lang)),
        console_(std::move(console)) {}

  // Never throws; the reference lasts as long as these texts.
  const std::string& at(const std::string& key) const;

 private:
  TextTable chosen_, english_;
  std::string lang_;
  Console console_;
  mutable std::set<std::string> told_;
  mutable TextTable bare_;  // the keys shown as themselves, kept for the references
};

// The language code ("en", "zhtw" or "zhcn") for a locale identifier such as "zh_TW" and a
// lower-cased preferred language such as "zh-hant"; the preferred language wins.
std::string chooseLang(const std::string& locale, const std::string& preferredLanguage);

// Writes the tables' copies "<code>.txt" and gives the language code of the device's locale
// and preferred language, saying both on the console.
std::string chooseLanguage(std::map<std::string, TextTable>& tables, Storage& storage,
                           const plat::DeviceInfo& device,
                           const std::function<void(const std::string&)>& console);

}  // namespace vexil
