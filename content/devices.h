// The devices the game knows: its content area per device and the command line's device
// profiles.
#pragma once

#include <optional>
#include <string>

#include "platform/device.h"

namespace vexil {

// Picks the content area by model name and screen size.
plat::ContentArea contentAreaFor(const plat::DeviceInfo& device);

// The named device profiles of the command line; none when the name is unknown.
std::optional<plat::DeviceInfo> deviceProfile(const std::string& name);
// Comma-separated list of the profile names, for help texts.
std::string deviceProfileNames();

}  // namespace vexil
