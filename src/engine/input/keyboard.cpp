// Keyboard state and listeners.
#include "engine/input/keyboard.h"

#include <algorithm>

namespace korv {

Key& Keyboard::addKey(const std::string& code) {
  auto it = keys_.find(code);
  // Created on first use. unique_ptr keeps each Key's address fixed through rehashing, so returned
  // references stay valid.
  if (it == keys_.end()) it = keys_.emplace(code, std::make_unique<Key>(code)).first;
  return *it->second;
}

bool Keyboard::isDown(const std::string& code) const {
  auto it = keys_.find(code);
  // An unknown code reads as up without creating a Key.
  return it != keys_.end() && it->second->down_;
}

bool Keyboard::anyDown() const {
  return std::any_of(keys_.begin(), keys_.end(), [](auto& k) { return k.second->isDown(); });
}

// Keys stay in the map and no keyup is emitted; only their state is cleared.
void Keyboard::resetAll() {
  for (auto& [code, key] : keys_) {
    key->down_ = false;
    key->justDown_ = false;
    key->justUp_ = false;
  }
}

void Keyboard::endFrame() {
  // down_ is left alone, so held keys stay held across frames.
  for (auto& [code, key] : keys_) key->justDown_ = key->justUp_ = false;
}

std::vector<KeyState> Keyboard::saveState() const {
  std::vector<KeyState> out;
  for (auto& [code, k] : keys_)
    if (k->down_ || k->justDown_ || k->justUp_) out.push_back({code, k->down_, k->justDown_, k->justUp_});
  // Sorting by code makes the output independent of unordered_map iteration order.
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.code < b.code; });
  return out;
}

void Keyboard::restoreState(const std::vector<KeyState>& keys) {
  // Keys missing from the list end up released.
  resetAll();
  for (const KeyState& s : keys) {
    Key& k = addKey(s.code);
    k.down_ = s.down, k.justDown_ = s.justDown, k.justUp_ = s.justUp;
  }
}

void Keyboard::handle(const KeyEventInfo& e) {
  if (e.isText()) return;
  // Keys with an empty code change no state but still reach the listeners.
  if (!e.code.empty()) {
    Key& k = addKey(e.code);
    // A down for an already held key changes nothing, and an up for a key not held sets no justUp.
    if (e.isDown() && !k.down_) {
      // A repeat without a held key (down arrived before focus) still marks it held,
      // but only a real press arms the latch.
      k.down_ = true;
      if (!e.repeat) k.justDown_ = true;
    } else if (e.isUp() && k.down_) {
      k.down_ = false;
      k.justUp_ = true;
    }
  }
  if (e.isDown())
    keydown.emit(e);
  else
    keyup.emit(e);
}

}  // namespace korv
