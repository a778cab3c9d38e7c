/*
 * Changes between named screens in two stages: gotoScene records a request, and update first moves
 * a running fade on, then applies the request. Applying it makes the old scene exit, builds or
 * re-shows the new one, and either enters it at once or starts a fade. With a fade, entering waits
 * for finishFade, so current_ already names the new scene while its enter is still to come. A
 * scene object and its view live separately: a purge drops the view and keeps the object, while
 * removeAll drops both.
 */
#include "engine/scene.h"

#include <stdexcept>

namespace plat {

void SceneManager::add(const std::string& name, Factory factory) {
  if (known(name)) throw std::logic_error("add: a scene named \"" + name + "\" exists already");
  scenes_[name].factory = std::move(factory);
}

SceneManager::Entry* SceneManager::entry(const std::string& name) {
  auto it = scenes_.find(name);
  return it == scenes_.end() ? nullptr : &it->second;
}

// An unknown name throws before pending_ is touched, so an earlier request survives the error. A
// negative fade counts as 0, an immediate change.
void SceneManager::gotoScene(const std::string& name, TimeMs fadeMs, Cause cause) {
  if (!entry(name)) throw std::logic_error("gotoScene: no scene named \"" + name + "\"");
  // A relay's timer must not carry the player off from where they just asked to go.
  if (pending_ && pending_->cause == Cause::Player && cause == Cause::Automatic) return;
  pending_ = Pending{name, fadeMs < 0 ? 0 : fadeMs, cause};
}

const std::string& SceneManager::next() const {
  static const std::string none;
  if (pending_) return pending_->name;
  if (fade_) return fade_->to;
  return none;
}

bool SceneManager::loaded(const std::string& name) const {
  auto it = scenes_.find(name);
  return it != scenes_.end() && it->second.scene != nullptr;
}

bool SceneManager::hasView(const std::string& name) const {
  auto it = scenes_.find(name);
  return it != scenes_.end() && it->second.view != nullptr;
}

Scene* SceneManager::scene(const std::string& name) {
  Entry* e = entry(name);
  return e ? e->scene.get() : nullptr;
}

std::shared_ptr<Group> SceneManager::view(const std::string& name) const {
  auto it = scenes_.find(name);
  return it == scenes_.end() ? nullptr : it->second.view;
}

void SceneManager::purgeEntry(const std::string& name, Entry& e) {
  if (!e.view) return;
  if (fade_ && (fade_->from == name || fade_->to == name)) fade_.reset();
  if (e.scene) e.scene->destroy();
  e.view->removeSelf();
  e.view.reset();
}

void SceneManager::purge(const std::string& name) {
  if (name == current_) return;
  if (Entry* e = entry(name)) purgeEntry(name, *e);
}

void SceneManager::purgeAll() {
  for (auto& [name, e] : scenes_)
    if (name != current_) purgeEntry(name, e);
}

// The entry and its factory stay, so the name remains known and apply can build the scene afresh.
void SceneManager::removeAll() {
  for (auto& [name, e] : scenes_) {
    if (name == current_) continue;
    purgeEntry(name, e);
    e.scene.reset();
  }
}

// No exit is called here, just destroy for scenes that have a view. Registrations and previous_
// are kept.
void SceneManager::clear() {
  fade_.reset();
  pending_.reset();
  for (auto& [name, e] : scenes_) {
    if (e.view && e.scene) e.scene->destroy();
    if (e.view) e.view->removeSelf();
    e.view.reset();
    e.scene.reset();
  }
  current_.clear();
}

void SceneManager::finishFade() {
  if (!fade_) return;
  // Copied and cleared before the callbacks, so fading() is already false inside enter.
  Fade f = *fade_;
  fade_.reset();
  // The hidden view gets its full alpha back because a later change without a fade shows it again
  // without setting alpha.
  if (auto v = view(f.from)) {
    v->setVisible(false);
    v->setAlpha(1);
  }
  if (auto v = view(f.to)) v->setAlpha(1);
  if (f.to == current_ && !ended()) {
    if (onEnter) onEnter(current_);
    if (Scene* s = scene(current_)) s->enter();
  }
}

void SceneManager::apply(const Pending& p, TimeMs now) {
  // A change that comes mid-fade completes that fade first, so the scene fading in gets its enter
  // before its exit.
  finishFade();
  if (p.name == current_) return;  // a screen rebuilds itself through a relay scene instead
  const std::string from = current_;
  if (Entry* old = entry(from); old && old->scene) {
    // The screen being left shows on through the fade but takes no more input.
    if (old->view) old->view->setInputEnabled(false);
    old->scene->exit();
  }
  previous_ = from;
  current_ = p.name;
  // gotoScene has checked the name and entries are not erased, so the pointer is not null. Map
  // references also stay valid if a factory registers further scenes.
  Entry& e = *entry(p.name);
  // The old screen's exit or the new one's module set-up may end the app.
  if (ended()) return;
  if (!e.scene) e.scene = e.factory();
  if (ended()) return;
  if (!e.view) {
    e.view = newGroup();
    stage_.insert(e.view);
    e.scene->create(*e.view);
  } else {
    // Undoes what leaving did to a kept view: it was hidden and its input switched off.
    e.view->setVisible(true);
    e.view->setInputEnabled(true);
    e.view->toFront();
  }
  if (p.fadeMs > 0 && !from.empty() && hasView(from)) {
    e.view->setAlpha(0);
    fade_ = Fade{from, p.name, now, p.fadeMs};
    return;
  }
  if (auto v = view(from)) v->setVisible(false);
  // With no old view to fade out, as on the first change or after a purge, the new one fades in
  // alone.
  if (p.fadeMs > 0) {
    e.view->setAlpha(0);
    fade_ = Fade{"", p.name, now, p.fadeMs};
    return;
  }
  if (ended()) return;
  if (onEnter) onEnter(current_);
  e.scene->enter();
}

void SceneManager::update(TimeMs now) {
  if (fade_) {
    // A 400 ms fade begun at 1000 has k = 0.25 at 1100: the old view stands at alpha 0.75, the new
    // one at 0.25.
    const double k = fade_->duration <= 0 ? 1 : (now - fade_->start) / fade_->duration;
    if (k >= 1) {
      finishFade();
    } else {
      if (auto v = view(fade_->from)) v->setAlpha(1 - k);
      if (auto v = view(fade_->to)) v->setAlpha(k);
    }
  }
  // A scene's enter or exit may ask for the next change; apply those in turn.
  for (int guard = 0; pending_ && !ended() && guard < 16; ++guard) {
    Pending p = *pending_;
    pending_.reset();
    apply(p, now);
  }
}

}  // namespace plat
