// The HTTP interface under /v1: routes, limits, bearer tokens and JSON errors.
#pragma once

#include <httplib.h>

#include <memory>

#include "server/limits.h"
#include "server/store.h"

namespace vexil::server {

struct ApiOptions {
  int threads = 16;
  // Requests a second (and burst) per address and per player, and registrations per address.
  double addressRate = 50, addressBurst = 200;
  double playerRate = 10, playerBurst = 60;
  double registerRate = 0.2, registerBurst = 20;
  int readTimeoutSeconds = 10, writeTimeoutSeconds = 10, keepAliveSeconds = 5;
};

// Sets up every route of the service on `server`.
void installApi(httplib::Server& server, Store& store, const ApiOptions& options);

}  // namespace vexil::server
