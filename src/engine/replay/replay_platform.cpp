// Recording and playing back the platform's side of a run.
#include <cmath>

#include "engine/core/random.h"
#include "engine/input/input_system.h"
#include "engine/replay/replay_platform.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"

namespace korv {

// The snapshot bundles keyboard, pointer and gamepad slot state; restoreInput below writes the
// same three parts back in the same order.
InputSnapshot saveInput(Game& game) {
  InputSystem& in = game.input();
  return {in.keyboard.saveState(), in.pointer.saveState(), in.gamepads.slots()};
}

void restoreInput(Game& game, const InputSnapshot& snapshot) {
  InputSystem& in = game.input();
  in.keyboard.restoreState(snapshot.keys);
  in.pointer.restoreState(snapshot.pointer);
  in.gamepads.restoreSlots(snapshot.pads);
}

// ---- recorder ------------------------------------------------------------------------------

void ReplayRecorder::beginRun(Game& game, std::vector<std::string> fields) {
  // frameStart has already stored this frame's delta in open_, so it is saved before open_ is
  // cleared and put back afterwards; the frame that starts the run is then counted in runMs_ when
  // frameEnd closes it.
  const double delta = open_.deltaMs;
  replay_ = {};
  // The header holds the random state, view and input at the moment recording begins, which
  // ReplayPlayer::beginRun restores.
  replay_.header.random = game.random().state();
  replay_.header.view = {inner_.viewWidth(), inner_.viewHeight(), inner_.isFullscreen()};
  replay_.header.fields = std::move(fields);
  replay_.header.input = saveInput(game);
  // This frame's events are already in the input state; the rest of the frame is recorded.
  open_ = {};
  open_.deltaMs = delta;
  // Seeding lastView_ from the header means observe() records only changes relative to the view
  // the header already holds.
  lastView_ = replay_.header.view;
  queries_ = 0;
  runMs_ = 0;
  lastSecond_ = 0;
  recording_ = true;
}

void ReplayRecorder::frameStart(double deltaMs) {
  open_.deltaMs = deltaMs;
}

void ReplayRecorder::frameEnd(const std::function<StateHash()>& hash) {
  if (recording_) {
    runMs_ += open_.deltaMs;
    // A checkpoint is taken in the frame where run time crosses a whole second, e.g. runMs_ going
    // from 990 to 1006.7 gives second 1 > 0, so the hash is stored in this frame and the next one
    // waits for 2000 ms.
    const auto second = static_cast<long long>(std::floor(runMs_ / 1000));
    if (second > lastSecond_) {
      open_.checkpoint = hash().values;
      lastSecond_ = second;
    }
    replay_.frames.push_back(std::move(open_));
  }
  // open_ is cleared even when not recording, so events polled outside a run never pile up into
  // the first recorded frame.
  open_ = {};
  // Query indices restart at 0 each frame, so the positions stored in viewChanges count queries
  // within one frame.
  queries_ = 0;
}

Replay ReplayRecorder::finish(const std::function<StateHash()>& hash) {
  recording_ = false;
  // `hash` may be empty, and it is not called again when the last frame already has a checkpoint;
  // replay_ is moved out and only reset by the next beginRun.
  if (hash && !replay_.frames.empty() && replay_.frames.back().checkpoint.empty())
    replay_.frames.back().checkpoint = hash().values;
  replay_.header.runMs = runMs_;
  return std::move(replay_);
}

void ReplayRecorder::pollEvents(std::vector<InputEvent>& out, PlatformEvents& events) {
  // `out` may already hold events, so only the ones this poll appends are copied into the recorded
  // frame.
  const size_t first = out.size();
  inner_.pollEvents(out, events);
  if (!recording_) return;
  open_.events.insert(open_.events.end(), out.begin() + first, out.end());
  // Flags are OR-ed so several polls in one frame merge into one recorded value.
  open_.resized |= events.resized;
  open_.focusLost |= events.focusLost;
}

ViewState ReplayRecorder::observe() const {
  ViewState v{inner_.viewWidth(), inner_.viewHeight(), inner_.isFullscreen()};
  if (recording_) {
    // The change is stored with the index of the query that saw it, e.g. query 0 sees 800x600 and
    // query 1 sees 1024x768, giving {1, 1024x768}; at most 64 are kept per frame, but lastView_
    // still follows the window.
    if (!(v == lastView_) && open_.viewChanges.size() < 64) open_.viewChanges.push_back({queries_, v});
    lastView_ = v;
    ++queries_;
  }
  return v;
}

// ---- player --------------------------------------------------------------------------------

void ReplayPlayer::beginRun(Game& game) {
  // The view is set from the header before the scale manager refreshes, so scaling starts from the
  // recorded view.
  restoreInput(game, replay_.header.input);
  game.random().setState(replay_.header.random);
  view_ = replay_.header.view;
  game.scale().refresh();
  queries_ = 0;
}

void ReplayPlayer::prepareFrame(size_t index) {
  // A change the game did not ask about before the frame ended still holds from now on.
  if (frame_)
    for (; nextChange_ < frame_->viewChanges.size(); ++nextChange_)
      view_ = frame_->viewChanges[nextChange_].view;
  // Past the end frame_ is null: polls deliver nothing and observe() keeps returning the last
  // view.
  frame_ = index < replay_.frames.size() ? &replay_.frames[index] : nullptr;
  // Live mode ends with each frame; feedLive must be called again for the next one.
  live_ = false;
  liveEvents_.clear();
  // One poll per frame may deliver the recorded events; polled_ starts true, so polls before the
  // first prepareFrame deliver nothing.
  polled_ = false;
  queries_ = 0;
  nextChange_ = 0;
}

void ReplayPlayer::feedLive(const std::vector<InputEvent>& events, const PlatformEvents& pe) {
  live_ = true;
  liveEvents_.insert(liveEvents_.end(), events.begin(), events.end());
  livePlatform_.resized |= pe.resized;
  livePlatform_.focusLost |= pe.focusLost;
}

void ReplayPlayer::pollEvents(std::vector<InputEvent>& out, PlatformEvents& events) {
  // Live input replaces the recorded frame entirely, even when frame_ is set.
  if (live_) {
    out.insert(out.end(), liveEvents_.begin(), liveEvents_.end());
    liveEvents_.clear();
    events.resized = livePlatform_.resized;
    events.focusLost = livePlatform_.focusLost;
    livePlatform_ = {};
    return;
  }
  // A second poll in the same frame gets nothing, so recorded events are never delivered twice.
  if (!frame_ || polled_) return;
  polled_ = true;
  out.insert(out.end(), frame_->events.begin(), frame_->events.end());
  events.resized = frame_->resized;
  events.focusLost = frame_->focusLost;
}

ViewState ReplayPlayer::observe() const {
  if (live_) return {inner_.viewWidth(), inner_.viewHeight(), inner_.isFullscreen()};
  // Every change whose index is at or below this query's number applies, so a change stored as {1,
  // v} is first returned by the second query, matching the recorder's numbering.
  if (frame_)
    for (; nextChange_ < frame_->viewChanges.size() &&
           frame_->viewChanges[nextChange_].query <= queries_;
         ++nextChange_)
      view_ = frame_->viewChanges[nextChange_].view;
  // The game has to ask for the view the same number of times per frame as it did while recording
  // for changes to land on the same query.
  ++queries_;
  return view_;
}

}  // namespace korv
