// What the window and the page share in making their host and booting the app on it from
// the command line.
#pragma once

#include <cstdint>
#include <memory>

#include "app/lastnet.h"
#include "app/options.h"
#include "platform/device.h"
#include "platform/platform.h"
#include "screens/start/boot.h"

namespace vexil {

// The phone, locale and language the command line asks the host to be, under the app's name.
plat::HostLook hostLook(const Options& o);

// The boot of the app on `host` for the run the command line asks for: the host's services,
// device and documents folder, the assets, the seed, the ads' mode and the connectivity host.
template <class Host>
BootInput bootInput(Host& host, const Options& o, std::uint64_t seed) {
  return {.host = host.services(),
          .device = host.device(),
          .documents = host.documents(),
          .assets = o.assets,
          .seed = seed,
          .ads = o.ads,
          .connect = o.connect};
}

// The last net under a booted app: the saves it handed over written, the fault on its console.
std::unique_ptr<LastNetScope> lastNet(plat::Platform& p);

}  // namespace vexil
