// A theme is a row here, its column of assets/images/palette.txt (which names its logo, if it
// draws one of its own) and its label in the text tables.
#include "content/themes.h"

namespace vexil {

namespace {

const ThemeRow kThemes[] = {
    {.name = "light",
     .label = "ssw",
     .logo = "Tavrilon3.png",
     .look = {.colours = {.bkg = {245, 245, 245},
                          .other = {235, 235, 235},
                          .text = {160, 160, 160},
                          .textover = {144, 144, 144},
                          .title = {160, 160, 160},
                          .dp = {239, 239, 239},
                          .nact = {195, 195, 195},
                          .act = {160, 160, 160},
                          .onicon = {240, 240, 240}},
              .images = {.ui = "light", .game = "light", .cover = "light"}},
     .highContrast = ThemeLook{.colours = {.bkg = {245, 245, 245},
                                           .other = {235, 235, 235},
                                           .text = {92, 92, 92},
                                           .textover = {74, 74, 74},
                                           .title = {92, 92, 92},
                                           .dp = {239, 239, 239},
                                           .nact = {105, 105, 105},
                                           .act = {92, 92, 92},
                                           .onicon = {240, 240, 240}},
                               .images = {.ui = "lighthc", .game = "lighthc", .cover = "light"}}},
    {.name = "dark",
     .label = "ssd",
     .logo = "darkTavrilon3.png",
     .look = {.colours = {.bkg = {30, 30, 30},
                          .other = {45, 45, 45},
                          .text = {220, 220, 220},
                          .textover = {198, 198, 198},
                          .title = {255, 255, 255},
                          .dp = {39, 39, 39},
                          .nact = {130, 130, 130},
                          .act = {220, 220, 220},
                          .onicon = {48, 48, 48}},
              .images = {.ui = "dark", .game = "dark", .cover = "dark"}}},
    // Shown as "Gold". Its game objects are the dark ones, and its number on a game icon stands
    // out on their ink.
    {.name = "doge",
     .label = "ssg",
     .logo = "Tavrilon3.png",
     .look = {.colours = {.bkg = {223, 193, 95},
                          .other = {207, 177, 57},
                          .text = {245, 245, 245},
                          .textover = {220, 220, 220},
                          .title = {255, 255, 255},
                          .dp = {219, 186, 74},
                          .nact = {237, 237, 237},
                          .act = {255, 255, 255},
                          .onicon = {48, 48, 48}},
              .images = {.ui = "doge", .game = "dark", .cover = "light"}},
     // Its icons and its ball are dark too, so a number on one is light.
     .highContrast = ThemeLook{.colours = {.bkg = {223, 193, 95},
                                           .other = {207, 177, 57},
                                           .text = {46, 38, 0},
                                           .textover = {70, 58, 0},
                                           .title = {46, 38, 0},
                                           .dp = {219, 186, 74},
                                           .nact = {80, 66, 0},
                                           .act = {46, 38, 0},
                                           .onicon = {245, 245, 245}},
                               .images = {.ui = "dogehc", .game = "dogehc", .cover = "light"}}},
};

}  // namespace

std::span<const ThemeRow> themeRows() {
  return kThemes;
}

}  // namespace vexil
