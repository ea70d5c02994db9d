// Signal: a list of listeners called in the order they connected. Listeners may connect or
// disconnect others (or themselves) while it emits.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace korv {

template <class... Args>
class Signal {
 public:
  using Fn = std::function<void(Args...)>;
  uint64_t connect(Fn fn) {
    slots_.push_back({++lastId_, std::make_shared<Fn>(std::move(fn))});
    return lastId_;
  }
  void disconnect(uint64_t id) {
    std::erase_if(slots_, [id](const Slot& s) { return s.id == id; });
  }
  void clear() { slots_.clear(); }
  size_t size() const { return slots_.size(); }
  void emit(Args... args) {
    auto snapshot = slots_;
    for (auto& s : snapshot) {
      bool live = std::any_of(slots_.begin(), slots_.end(),
                              [&](const Slot& o) { return o.id == s.id; });
      if (live) (*s.fn)(args...);
    }
  }

 private:
  struct Slot {
    uint64_t id;
    std::shared_ptr<Fn> fn;
  };
  std::vector<Slot> slots_;
  uint64_t lastId_ = 0;
};

/// Disconnects every connection it holds when reset or destroyed (a scene's listeners).
class Connections {
 public:
  ~Connections() { reset(); }
  template <class... Args>
  void add(Signal<Args...>& sig, typename Signal<Args...>::Fn fn) {
    uint64_t id = sig.connect(std::move(fn));
    undo_.push_back([&sig, id] { sig.disconnect(id); });
  }
  void reset() {
    for (auto& u : undo_) u();
    undo_.clear();
  }

 private:
  std::vector<std::function<void()>> undo_;
};

}  // namespace korv
