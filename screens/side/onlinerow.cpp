/*
 * Draws and runs a two-button row: one button switches the online service on or off, the other
 * holds the player's name and turns into a typing field when released. While typing, characters
 * from the text listener and the erase key both go through typed(), which checks the name and
 * redraws it. Enter or a second release sends it, and the service's answer comes back through a
 * callback that may outlive the row. The saved name and the on/off flag are read from the service
 * at each redraw, not kept here.
 */
#include "screens/side/onlinerow.h"

#include "frame/presentation.h"
#include "frame/ui.h"
#include "platform/names.h"

namespace vexil {

namespace {

constexpr double kCheckSize = 10;
// Where the typed name ends, as the player sees it.
constexpr const char* kCaret = "_";

// The text-table key of what is wrong with a name, or of the hint to send a good one.
const char* problemKey(plat::NameProblem p) {
  switch (p) {
    case plat::NameProblem::None:
      return "olne0";
    case plat::NameProblem::NotText:
      return "olne1";
    case plat::NameProblem::Empty:
      return "olne2";
    case plat::NameProblem::TooLong:
      return "olne3";
    case plat::NameProblem::Unprintable:
      return "olne4";
    // Leaves the switch for the last return, which also answers for a value outside the enum.
    case plat::NameProblem::EdgeSpace:
      break;
  }
  return "olne5";
}

}  // namespace

OnlineRow::OnlineRow(App& app, plat::OnlineService& online, plat::Group& row, double width,
                     double height)
    : app_(app),
      online_(online),
      row_(row),
      width_(width),
      height_(height),
      self_(std::make_shared<OnlineRow*>(this)) {
  check_ = row_.insert(ui::text(app_, {.text = "",
                                       .size = kCheckSize,
                                       .color = app_.theme().text,
                                       .x = width_ / 2,
                                       .y = height_ / 2 + 9,
                                       .name = "name check"}));
  showOnline();
  showName();
}

// Callbacks hold only a weak pointer to this cell; the null also stops one that has already locked
// it.
OnlineRow::~OnlineRow() {
  *self_ = nullptr;
}

// Pressed in while it is on, as the contrast button is.
void OnlineRow::showOnline() {
  // The pressed look is set when the button is made, so a change of state replaces the whole
  // button.
  if (onlineButton_) row_.remove(*onlineButton_);
  plat::ButtonDef def = ui::buttonDef(app_, {.label = app_.adt.l.at("olon"),
                                             .width = (width_ - 30) / 2,
                                             .height = height_,
                                             .x = width_ / 4,
                                             .fontSize = labelSize(),
                                             .onRelease = [this] { toggle(); }});
  if (online_.enabled()) {
    def.defaultFile = app_.theme().buttonover;
    def.labelColor = app_.theme().textover;
  }
  onlineButton_ = row_.insert(plat::newButton(std::move(def)));
  onlineButton_->setName("online");
}

// The name is a text of its own over the button, made smaller to fit it as it grows.
void OnlineRow::showName() {
  const std::string name = online_.name();
  const std::string shown = typing_        ? typed_ + kCaret
                            : name.empty() ? app_.adt.l.at("olnm")
                                           : app_.adt.l.at("olnm") + ": " + name;
  // With a width of 320 each button is 145 wide, centred at 80 and 240, and the name gets 133.
  const double x = 3 * width_ / 4, buttonW = (width_ - 30) / 2;
  // Made once; the text goes in after the button, so it is drawn on top.
  if (!nameButton_) {
    nameButton_ = row_.insert(ui::button(app_, {.label = "",
                                                .width = buttonW,
                                                .height = height_,
                                                .x = x,
                                                .onRelease =
                                                    [this] {
                                                      click(app_);
                                                      typing_ ? send() : startTyping();
                                                    },
                                                .name = "name"}));
    field_ = row_.insert(ui::text(app_, {.text = shown,
                                         .size = labelSize(),
                                         .color = app_.theme().text,
                                         .x = x,
                                         .name = "name field"}));
  }
  field_->setText(shown);
  // Back to full size before fitting, or a name shortened again would stay small.
  field_->setSize(labelSize());
  ui::fitWidth(*field_, buttonW - 12);
}

void OnlineRow::toggle() {
  click(app_);
  online_.setEnabled(!online_.enabled());
  showOnline();
}

void OnlineRow::startTyping() {
  typing_ = true;
  typed_ = online_.name();
  text_ = app_.p.texts.listen([this](const std::string& t) {
    typed(typed_ + t);
    return true;
  });
  // Nothing has changed yet, but this shows the caret and the verdict on the saved name at once.
  typed(typed_);
}

void OnlineRow::leave() {
  if (typing_) stopTyping();
}

void OnlineRow::stopTyping() {
  // Cleared before showName(), which then shows the service's name and drops the unsent text.
  typing_ = false;
  text_.reset();
  showName();
}

// Each change is checked at once, by the rules the server keeps.
void OnlineRow::typed(const std::string& name) {
  typed_ = name;
  said_ = problemKey(plat::nameProblem(typed_));
  check(app_.adt.l.at(said_));
  showName();
}

void OnlineRow::send() {
  // Typing goes on, with the reason already on the check line.
  if (plat::nameProblem(typed_) != plat::NameProblem::None) return;
  const std::string name = typed_;
  stopTyping();
  // Set before the call, so that even an immediate answer is written after it and not over by it.
  said_ = "olns";
  check(app_.adt.l.at(said_));
  online_.setName(name,
                  [self = std::weak_ptr<OnlineRow*>(self_)](bool ok, const std::string& message) {
                    auto alive = self.lock();
                    if (!alive || !*alive) return;
                    OnlineRow& row = **alive;
                    if (row.typing_) return;  // typing again: what the player types now is the news
                    // On failure this holds the service's message itself, not a text-table key.
                    row.said_ = ok ? "olnk" : message;
                    std::string shown = row.app_.adt.l.at("olnk");
                    if (!ok) {
                      shown = row.app_.adt.l.at("olnf");
                      // The 8 is the length of "{reason}"; a text without it is shown as it
                      // stands.
                      if (auto at = shown.find("{reason}"); at != std::string::npos)
                        shown.replace(at, 8, message);
                    }
                    row.check(shown);
                    row.showName();
                  });
}

void OnlineRow::check(const std::string& text) {
  check_->setText(text);
  check_->setSize(kCheckSize);
  ui::fitWidth(*check_, width_ - 20);
}

bool OnlineRow::key(const plat::KeyEvent& e) {
  // Unclaimed keys go on to the screen's own handling.
  if (!typing_) return false;
  if (e.key == "erase") {
    // Acts on the press but claims the release too, so the screen never sees half a keystroke.
    if (e.down) typed(plat::withoutLast(typed_));
    return true;
  }
  if (e.key == "enter") {
    if (e.down) send();
    return true;
  }
  return false;
}

nlohmann::json OnlineRow::state() const {
  nlohmann::json out = {
      {"enabled", online_.enabled()}, {"name", online_.name()}, {"typing", typing_}};
  if (typing_) out["typed"] = typed_;
  if (!said_.empty()) out["check"] = said_;
  out["checkText"] = check_->text();
  return out;
}

}  // namespace vexil
