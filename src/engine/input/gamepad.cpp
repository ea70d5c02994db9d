// Gamepad slots, state and listeners.
#include "engine/input/gamepad.h"

#include <algorithm>

namespace korv {

namespace {
constexpr int kMaxButtons = Gamepad::kMaxButtons;
constexpr int kMaxAxes = Gamepad::kMaxAxes;
}  // namespace

int GamepadManager::total() const {
  // Counts connected slots, so the result is 0..kSlots.
  return int(std::count_if(slots_.begin(), slots_.end(), [](auto& p) { return p.connected; }));
}

Gamepad* GamepadManager::getPad(int index) {
  // A slot keeps its object after a disconnect but reads as absent here.
  if (index < 0 || index >= kSlots || !slots_[index].connected) return nullptr;
  return &slots_[index];
}

std::vector<Gamepad*> GamepadManager::getAll() {
  std::vector<Gamepad*> out;
  for (auto& p : slots_)
    if (p.connected) out.push_back(&p);
  return out;
}

Gamepad* GamepadManager::byInstance(int instanceId) {
  for (auto& p : slots_)
    if (p.connected && p.instanceId == instanceId) return &p;
  return nullptr;
}

bool GamepadManager::rumble(const Gamepad& pad, float low, float high, int ms) {
  // Disconnected pads and non-positive durations are refused without logging or counting.
  if (!pad.connected || ms <= 0) return false;
  // Strengths are clamped: a low of 1.5 becomes 1, -0.2 becomes 0.
  RumbleRequest r{pad.index, std::clamp(low, 0.f, 1.f), std::clamp(high, 0.f, 1.f), ms, false};
  // With no sender set, the request counts as not delivered but is still logged.
  r.delivered = rumbleSender && rumbleSender(pad.instanceId, r.low, r.high, r.ms);
  rumbleLog_.push_back(r);
  // The log holds at most 32 entries; the 33rd request drops the oldest, while rumbleCount_ keeps
  // the full total.
  if (rumbleLog_.size() > kRumbleLog) rumbleLog_.pop_front();
  ++rumbleCount_;
  return r.delivered;
}

void GamepadManager::handle(const InputEvent& e) {
  using T = InputEvent::Type;
  switch (e.type) {
    case T::PadConnected: {
      // A repeated connect for an instance already seated is ignored, so one pad never holds two
      // slots.
      if (byInstance(e.padId)) return;
      // Takes the lowest free slot, so a new pad can fill a gap left by an earlier one.
      auto it = std::find_if(slots_.begin(), slots_.end(), [](auto& p) { return !p.connected; });
      if (it == slots_.end()) return;  // a fifth pad is ignored
      Gamepad& p = *it;
      p.index = int(it - slots_.begin());
      p.id = e.padName;
      p.instanceId = e.padId;
      p.standard = e.standard;
      p.connected = true;
      // A pad reporting 12 buttons still gets 17, and one reporting 100 gets 64.
      p.buttons.assign(std::clamp(e.buttonCount, PadButtons::kStandardCount, kMaxButtons), {});
      p.axes.assign(std::clamp(e.axisCount, 0, kMaxAxes), 0.f);
      connected.emit(p);
      return;
    }
    case T::PadDisconnected: {
      Gamepad* p = byInstance(e.padId);
      if (!p) return;
      // Flags the loss only when no lower slot is connected, meaning this was the first connected
      // pad.
      if (std::none_of(slots_.begin(), slots_.begin() + p->index,
                       [](auto& q) { return q.connected; }))
        firstPadLost_ = true;
      // Cleared before emitting so listeners see an idle, disconnected pad; the vectors keep their
      // sizes.
      p->connected = false;
      std::fill(p->buttons.begin(), p->buttons.end(), GamepadButton{});
      std::fill(p->axes.begin(), p->axes.end(), 0.f);
      disconnected.emit(*p);
      return;
    }
    case T::PadButton: {
      Gamepad* p = byInstance(e.padId);
      if (!p || e.index < 0 || e.index >= kMaxButtons) return;
      // An index past the reported count grows the vector, bounded by kMaxButtons.
      if (e.index >= int(p->buttons.size())) p->buttons.resize(e.index + 1);
      GamepadButton& b = p->buttons[e.index];
      const bool was = b.pressed;
      b.value = std::clamp(e.value, 0.f, 1.f);
      // Pressed means strictly above 0.12. Edges fire only on a change, so repeated values emit
      // nothing.
      b.pressed = b.value > Gamepad::kPressThreshold;
      if (b.pressed && !was) down.emit(*p, e.index, b.value);
      if (!b.pressed && was) up.emit(*p, e.index, b.value);
      return;
    }
    case T::PadAxis: {
      Gamepad* p = byInstance(e.padId);
      if (!p || e.index < 0 || e.index >= kMaxAxes) return;
      // Axes grow the same way; no signal fires for axis changes.
      if (e.index >= int(p->axes.size())) p->axes.resize(e.index + 1, 0.f);
      p->axes[e.index] = std::clamp(e.value, -1.f, 1.f);
      return;
    }
    default:
      return;
  }
}

}  // namespace korv
