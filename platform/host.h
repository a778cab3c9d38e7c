// What the game must do differently in the host it was built for.
#pragma once

namespace plat {

#ifdef __EMSCRIPTEN__
// The page has no threads, and its saves are the browser's storage for the site.
inline constexpr bool kHostHasThreads = false;
inline constexpr bool kSavesInBrowser = true;
#else
inline constexpr bool kHostHasThreads = true;
inline constexpr bool kSavesInBrowser = false;
#endif

}  // namespace plat
