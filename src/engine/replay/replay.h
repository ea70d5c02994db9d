// A recorded run: everything needed to play it again frame for frame — the random state, the
// view and the input state at its start, then each frame's delta, the platform's events and
// view changes, and a hash of the game state every second. Also the file format, in one place.
//
// File format (version 2), little-endian, strings are a u16 length then UTF-8 bytes:
//   header   "KVRP", u16 format version, str program version, u64 score, f64 run ms,
//            u64 x4 random state, u16 view w, u16 view h, u8 fullscreen,
//            u32 start flags, u8 cheated (both absent in version 1, read as 0),
//            u8 field count, str x count (state hash field names),
//            u16 key count, (str code, u8 bits down|justDown<<1|justUp<<2) x count,
//            f32 pointer x, f32 pointer y, u32 buttons, u8 bits justDown|justUp<<1,
//            u8 pad count, pad x count: u8 slot, i32 instance, str name, u8 standard,
//                u8 button count, (f32 value, u8 pressed) x count, u8 axis count, f32 x count,
//            u32 frame count
//   frames   per frame a u8 of flags, then the parts it announces in this order:
//              0x01 f64 delta ms (absent: same as the previous frame; the first has it)
//              0x02 varint event count, events
//              0x04 the view was resized        0x08 the window lost focus
//              0x10 varint change count, (varint query, u16 w, u16 h, u8 fullscreen) x count
//              0x20 checkpoint: u32 x field count
//   trailer  u8 0xFF, u32 frame count again; nothing may follow.
//   event    u8 type (InputEvent::Type), then by type:
//              Key: u8 kind, u8 bits repeat|ctrl<<1|shift<<2|alt<<3|meta<<4, str code, str key,
//                   str text
//              PointerMove/Down/Up: f32 x, f32 y, u8 button, u8 outside
//              PadConnected: i32 pad, str name, u8 axes, u8 buttons, u8 standard
//              PadDisconnected: i32 pad;  PadButton/PadAxis: i32 pad, u8 index, f32 value
// A view change is the view state seen from the query-th view query of its frame on.
// Start flags are the state a run inherits from the runs before it (the game gives the bits
// their meaning and restores them when it plays the run); cheated marks a run that had a cheat
// in force, which is never kept as the best run.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/gamepad.h"
#include "engine/input/input_event.h"
#include "engine/input/keyboard.h"
#include "engine/input/pointer.h"

namespace korv {

inline constexpr uint16_t kReplayFormatVersion = 2;
/// Larger files are refused unread (about four hours of play at 60 frames a second).
inline constexpr uint64_t kMaxReplayBytes = 64ull << 20;

/// The window as the game sees it: logical size and fullscreen.
struct ViewState {
  int width = 0, height = 0;  ///< logical px
  bool fullscreen = false;
  bool operator==(const ViewState&) const = default;
};

/// The input system's state at a run's start.
struct InputSnapshot {
  std::vector<KeyState> keys;
  Pointer::State pointer;
  std::array<Gamepad, GamepadManager::kSlots> pads;
};

struct ViewChange {
  uint32_t query = 0;  ///< index of the view query of the frame from which it holds
  ViewState view;
};

struct ReplayFrame {
  double deltaMs = 0;
  std::vector<InputEvent> events;
  bool resized = false, focusLost = false;
  std::vector<ViewChange> viewChanges;
  std::vector<uint32_t> checkpoint;  ///< one hash per field; empty when none this frame
};

struct ReplayHeader {
  std::string version;               ///< the program's version that recorded it
  uint64_t score = 0;                ///< final score, for keeping the best run
  double runMs = 0;                  ///< run time recorded, ms
  std::array<uint64_t, 4> random{};  ///< the random source's state at the start
  ViewState view;
  uint32_t startFlags = 0;          ///< state inherited from earlier runs, bits set by the game
  bool cheated = false;             ///< a cheat was in force during the run
  std::vector<std::string> fields;  ///< state hash field names, in checkpoint order
  InputSnapshot input;
};

struct Replay {
  ReplayHeader header;
  std::vector<ReplayFrame> frames;
};

std::string encodeReplay(const Replay& replay);
/// Parses a whole file strictly; on any fault returns nullopt and says what is wrong.
std::optional<Replay> decodeReplay(const std::string& bytes, std::string& error);
/// Reads and decodes a file, refusing one over kMaxReplayBytes unread.
std::optional<Replay> readReplayFile(const std::string& path, std::string& error);

}  // namespace korv
