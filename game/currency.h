#pragma once

namespace vexil {

// The two currencies: time tokens and obstacle tokens.
enum class Currency { Time, Obstacle };

}  // namespace vexil
