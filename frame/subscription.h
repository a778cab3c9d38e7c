// A listening that ends with its owner, as a timer group's timers do.
#pragma once

#include "engine/subscription.h"

namespace vexil {

using plat::Subscription;
using plat::Subscriptions;

}  // namespace vexil
