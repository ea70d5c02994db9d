// Replay files: the encoder and a strict decoder that checks every length, count and value
// against what the program can produce, so a damaged file is refused with a reason.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include "engine/core/utf8_path.h"
#include "engine/replay/replay.h"

namespace korv {
namespace {

constexpr char kMagic[4] = {'K', 'V', 'R', 'P'};
// Only bits 0x01 to 0x20 are valid frame flags, so a flags byte of 0xFF can never start a frame
// and marks the trailer.
constexpr uint8_t kTrailer = 0xFF;
constexpr uint8_t kHasDelta = 0x01, kHasEvents = 0x02, kResized = 0x04, kFocusLost = 0x08,
                  kHasViews = 0x10, kHasCheckpoint = 0x20;
// The writer cuts longer strings to this many bytes, and the reader refuses any length above it.
constexpr size_t kMaxString = 4096;
constexpr size_t kMaxFields = 64, kMaxEventsPerFrame = 4096, kMaxViewsPerFrame = 64;
constexpr int kMaxViewSide = 65535;

// Values are appended as their raw in-memory bytes, so the static_assert limits writing to
// little-endian hosts, matching the file's byte order.
class Writer {
 public:
  std::string out;
  template <class T>
  void raw(T v) {
    static_assert(std::endian::native == std::endian::little);
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
  }
  // Only the low 8 bits of v are kept.
  void u8(unsigned v) { raw<uint8_t>(static_cast<uint8_t>(v)); }
  void str(const std::string& s) {
    raw<uint16_t>(static_cast<uint16_t>(std::min(s.size(), kMaxString)));
    out.append(s.data(), std::min(s.size(), kMaxString));
  }
  // Seven bits per byte, lowest group first, with the high bit set on every byte but the last. For
  // example, 300 is written as 0xAC 0x02.
  void varint(uint64_t v) {
    while (v >= 0x80) {
      u8((v & 0x7F) | 0x80);
      v >>= 7;
    }
    u8(v);
  }
  void view(const ViewState& v) {
    // Sides are clamped to fit a u16. The reader refuses a zero side.
    raw<uint16_t>(static_cast<uint16_t>(std::clamp(v.width, 0, kMaxViewSide)));
    raw<uint16_t>(static_cast<uint16_t>(std::clamp(v.height, 0, kMaxViewSide)));
    u8(v.fullscreen);
  }
};

// Reads with bounds checks; the first fault sticks and every later read returns zeros.
class Reader {
 public:
  // Only a reference is kept, so the input string must outlive the Reader.
  explicit Reader(const std::string& in) : in_(in) {}
  std::string error;
  bool ok() const { return error.empty(); }
  bool atEnd() const { return pos_ == in_.size(); }
  size_t offset() const { return pos_; }

  bool fail(const std::string& why) {
    // Only the first fault is kept, with the byte offset where it was found; later reads see !ok()
    // and return zeros.
    if (error.empty()) error = why + " at byte " + std::to_string(pos_);
    return false;
  }
  template <class T>
  T raw() {
    T v{};
    if (!ok()) return v;
    // pos_ never passes the input size, so subtracting first cannot wrap, and an oversized request
    // cannot overflow the comparison.
    if (in_.size() - pos_ < sizeof(T)) {
      fail("the file ends early");
      return v;
    }
    std::memcpy(&v, in_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  uint8_t u8() { return raw<uint8_t>(); }
  bool flag() {
    uint8_t v = u8();
    // Any byte other than 0 or 1 is a fault, and such a byte reads as false.
    if (v > 1) fail("a yes/no byte holds " + std::to_string(v));
    return v == 1;
  }
  float f32() {
    float v = raw<float>();
    if (!std::isfinite(v)) fail("a number is not finite");
    return v;
  }
  std::string str() {
    uint16_t n = raw<uint16_t>();
    if (!ok()) return {};
    if (n > kMaxString) fail("a text is too long");
    // Both checks may fire, but only the first message is kept. A failed read consumes nothing and
    // returns an empty string.
    if (in_.size() - pos_ < n) fail("the file ends early");
    if (!ok()) return {};
    std::string s = in_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  uint64_t varint(uint64_t max) {
    uint64_t v = 0;
    // At most ten bytes, covering 64 bits. A tenth byte that still has its high bit set is
    // malformed. A value above max is refused, and in that case 0 is returned.
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t b = u8();
      if (!ok()) return 0;
      v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        if (v > max) fail("a count is too large");
        return ok() ? v : 0;
      }
    }
    fail("a count is malformed");
    return 0;
  }
  ViewState view() {
    ViewState v;
    v.width = raw<uint16_t>();
    v.height = raw<uint16_t>();
    v.fullscreen = flag();
    if (ok() && (v.width < 1 || v.height < 1)) fail("the view size is empty");
    return v;
  }

 private:
  const std::string& in_;
  size_t pos_ = 0;
};

// ---- events --------------------------------------------------------------------------------

void writeEvent(Writer& w, const InputEvent& e) {
  using T = InputEvent::Type;
  w.u8(static_cast<uint8_t>(e.type));
  switch (e.type) {
    case T::Key: {
      const KeyEventInfo& k = e.key;
      w.u8(static_cast<uint8_t>(k.kind));
      // Five flags, one per bit. The reader refuses any value above 0x1F.
      w.u8(k.repeat | k.ctrl << 1 | k.shift << 2 | k.alt << 3 | k.meta << 4);
      w.str(k.code), w.str(k.key), w.str(k.text);
      return;
    }
    case T::PointerMove:
    case T::PointerDown:
    case T::PointerUp:
      w.raw<float>(e.pointer.x), w.raw<float>(e.pointer.y);
      // Clamped to 0–31, the range that readEvent accepts.
      w.u8(static_cast<uint8_t>(std::clamp(e.pointer.button, 0, 31)));
      w.u8(e.outside);
      return;
    case T::PadConnected:
      w.raw<int32_t>(e.padId), w.str(e.padName);
      w.u8(static_cast<uint8_t>(std::clamp(e.axisCount, 0, Gamepad::kMaxAxes)));
      w.u8(static_cast<uint8_t>(std::clamp(e.buttonCount, 0, Gamepad::kMaxButtons)));
      w.u8(e.standard);
      return;
    case T::PadDisconnected:
      w.raw<int32_t>(e.padId);
      return;
    case T::PadButton:
    case T::PadAxis:
      w.raw<int32_t>(e.padId);
      w.u8(static_cast<uint8_t>(std::clamp(e.index, 0, 255)));
      w.raw<float>(e.value);
      return;
    case T::FocusLost:
      return;
  }
}

InputEvent readEvent(Reader& r) {
  using T = InputEvent::Type;
  InputEvent e;
  uint8_t type = r.u8();
  // Type bytes above FocusLost's value are refused before the cast, so e.type is always a known
  // enumerator.
  if (type > static_cast<uint8_t>(T::FocusLost)) {
    r.fail("unknown event type " + std::to_string(type));
    return e;
  }
  e.type = static_cast<T>(type);
  switch (e.type) {
    case T::Key: {
      uint8_t kind = r.u8(), bits = r.u8();
      if (kind > static_cast<uint8_t>(KeyEventInfo::Kind::Text) || bits > 0x1F)
        r.fail("a key event is malformed");
      e.key.kind = static_cast<KeyEventInfo::Kind>(kind);
      // Fields are filled even after a fault. The fault sticks, and decodeReplay then discards the
      // whole replay.
      e.key.repeat = bits & 1, e.key.ctrl = bits & 2, e.key.shift = bits & 4;
      e.key.alt = bits & 8, e.key.meta = bits & 16;
      e.key.code = r.str(), e.key.key = r.str(), e.key.text = r.str();
      break;
    }
    case T::PointerMove:
    case T::PointerDown:
    case T::PointerUp:
      e.pointer.x = r.f32(), e.pointer.y = r.f32();
      e.pointer.button = r.u8();
      e.outside = r.flag();
      if (e.pointer.button > 31) r.fail("a pointer button is out of range");
      break;
    case T::PadConnected:
      e.padId = r.raw<int32_t>(), e.padName = r.str();
      e.axisCount = r.u8(), e.buttonCount = r.u8();
      e.standard = r.flag();
      if (e.axisCount > Gamepad::kMaxAxes || e.buttonCount > Gamepad::kMaxButtons)
        r.fail("a pad is too large");
      break;
    case T::PadDisconnected:
      e.padId = r.raw<int32_t>();
      break;
    case T::PadButton:
    case T::PadAxis:
      e.padId = r.raw<int32_t>(), e.index = r.u8(), e.value = r.f32();
      // Button and axis values must lie within [-1, 1].
      if (std::fabs(e.value) > 1 || e.index >= Gamepad::kMaxButtons)
        r.fail("a pad value is out of range");
      break;
    case T::FocusLost:
      break;
  }
  return e;
}

// ---- header --------------------------------------------------------------------------------

void writeInput(Writer& w, const InputSnapshot& in) {
  w.raw<uint16_t>(static_cast<uint16_t>(in.keys.size()));
  for (const KeyState& k : in.keys) {
    w.str(k.code);
    w.u8(k.down | k.justDown << 1 | k.justUp << 2);
  }
  w.raw<float>(in.pointer.pos.x), w.raw<float>(in.pointer.pos.y);
  w.raw<uint32_t>(in.pointer.buttons);
  w.u8(in.pointer.justDown | in.pointer.justUp << 1);
  // The count of connected pads comes before the pads, so it is counted first. Disconnected slots
  // are not written.
  int pads = 0;
  for (const Gamepad& p : in.pads) pads += p.connected;
  w.u8(pads);
  for (size_t slot = 0; slot < in.pads.size(); ++slot) {
    const Gamepad& p = in.pads[slot];
    if (!p.connected) continue;
    // The slot is stored so readPad can put the pad back in the same place.
    w.u8(slot), w.raw<int32_t>(p.instanceId), w.str(p.id), w.u8(p.standard);
    w.u8(p.buttons.size());
    for (const GamepadButton& b : p.buttons) w.raw<float>(b.value), w.u8(b.pressed);
    w.u8(p.axes.size());
    for (float a : p.axes) w.raw<float>(a);
  }
}

void readPad(Reader& r, InputSnapshot& in) {
  uint8_t slot = r.u8();
  // A slot beyond the array, or one already filled by an earlier pad in this file, is refused.
  if (slot >= in.pads.size() || in.pads[slot].connected) {
    r.fail("a pad slot is wrong");
    return;
  }
  Gamepad& p = in.pads[slot];
  p.index = slot, p.connected = true;
  p.instanceId = r.raw<int32_t>(), p.id = r.str(), p.standard = r.flag();
  uint8_t buttons = r.u8();
  if (buttons > Gamepad::kMaxButtons) r.fail("a pad has too many buttons");
  // The loop stops at the first fault, so a bad count cannot drive reads past it.
  for (int i = 0; i < buttons && r.ok(); ++i) {
    float v = r.f32();
    bool pressed = r.flag();
    if (v < 0 || v > 1) r.fail("a pad button is out of range");
    p.buttons.push_back({pressed, v});
  }
  uint8_t axes = r.u8();
  if (axes > Gamepad::kMaxAxes) r.fail("a pad has too many axes");
  for (int i = 0; i < axes && r.ok(); ++i) {
    float v = r.f32();
    if (std::fabs(v) > 1) r.fail("a pad axis is out of range");
    p.axes.push_back(v);
  }
}

void readInput(Reader& r, InputSnapshot& in) {
  uint16_t keys = r.raw<uint16_t>();
  for (int i = 0; i < keys && r.ok(); ++i) {
    KeyState k;
    k.code = r.str();
    uint8_t bits = r.u8();
    // A key needs a non-empty code, and only the three low bits may be set.
    if (bits > 7 || k.code.empty()) r.fail("a held key is malformed");
    k.down = bits & 1, k.justDown = bits & 2, k.justUp = bits & 4;
    in.keys.push_back(std::move(k));
  }
  in.pointer.pos.x = r.f32(), in.pointer.pos.y = r.f32();
  in.pointer.buttons = r.raw<uint32_t>();
  uint8_t bits = r.u8();
  if (bits > 3) r.fail("the pointer state is malformed");
  in.pointer.justDown = bits & 1, in.pointer.justUp = bits & 2;
  uint8_t pads = r.u8();
  if (pads > in.pads.size()) r.fail("too many pads");
  for (int i = 0; i < pads && r.ok(); ++i) readPad(r, in);
}

void writeHeader(Writer& w, const ReplayHeader& h, size_t frames) {
  w.out.append(kMagic, 4);
  w.raw<uint16_t>(kReplayFormatVersion);
  w.str(h.version);
  w.raw<uint64_t>(h.score), w.raw<double>(h.runMs);
  for (uint64_t s : h.random) w.raw<uint64_t>(s);
  w.view(h.view);
  w.raw<uint32_t>(h.startFlags), w.u8(h.cheated);
  // At most kMaxFields names are written; the reader refuses a larger count.
  w.u8(std::min(h.fields.size(), kMaxFields));
  for (size_t i = 0; i < std::min(h.fields.size(), kMaxFields); ++i) w.str(h.fields[i]);
  writeInput(w, h.input);
  // The frame count is written here and again in the trailer; the decoder checks that both match
  // the frames it read.
  w.raw<uint32_t>(static_cast<uint32_t>(frames));
}

bool readHeader(Reader& r, ReplayHeader& h, uint32_t& frames, std::string& error) {
  char magic[4];
  // Reading the magic byte by byte through u8 turns a file shorter than four bytes into a fault,
  // which is reported here as not a replay file.
  for (char& c : magic) c = static_cast<char>(r.u8());
  if (!r.ok() || std::memcmp(magic, kMagic, 4) != 0) {
    error = "not a replay file";
    return false;
  }
  uint16_t format = r.raw<uint16_t>();
  // Versions 1 through kReplayFormatVersion are accepted. Past this point, any fault is left in
  // the Reader for decodeReplay to report, and true is returned.
  if (r.ok() && (format < 1 || format > kReplayFormatVersion)) {
    error = "replay format " + std::to_string(format) +
            " is not supported (this program reads 1 to " + std::to_string(kReplayFormatVersion) +
            ")";
    return false;
  }
  h.version = r.str();
  h.score = r.raw<uint64_t>();
  h.runMs = r.raw<double>();
  if (!std::isfinite(h.runMs) || h.runMs < 0) r.fail("the run time is invalid");
  for (uint64_t& s : h.random) s = r.raw<uint64_t>();
  h.view = r.view();
  // Version 1 files lack these two fields, so they keep their defaults of 0 and false.
  if (format >= 2) h.startFlags = r.raw<uint32_t>(), h.cheated = r.flag();
  uint8_t fields = r.u8();
  if (fields > kMaxFields) r.fail("too many hash fields");
  for (int i = 0; i < fields && r.ok(); ++i) h.fields.push_back(r.str());
  readInput(r, h.input);
  frames = r.raw<uint32_t>();
  return true;
}

// ---- frames --------------------------------------------------------------------------------

void writeFrame(Writer& w, const ReplayFrame& f, std::optional<double>& lastDelta) {
  // The delta is written only when its bits differ from the previous frame's, so an exact repeat
  // costs no bytes and reads back identical. Because bits are compared, 0.0 and -0.0 count as
  // different.
  const bool newDelta = !lastDelta || std::bit_cast<uint64_t>(*lastDelta) !=
                                          std::bit_cast<uint64_t>(f.deltaMs);
  w.u8((newDelta ? kHasDelta : 0) | (f.events.empty() ? 0 : kHasEvents) |
       (f.resized ? kResized : 0) | (f.focusLost ? kFocusLost : 0) |
       (f.viewChanges.empty() ? 0 : kHasViews) | (f.checkpoint.empty() ? 0 : kHasCheckpoint));
  if (newDelta) w.raw<double>(f.deltaMs);
  lastDelta = f.deltaMs;
  if (!f.events.empty()) {
    w.varint(f.events.size());
    for (const InputEvent& e : f.events) writeEvent(w, e);
  }
  if (!f.viewChanges.empty()) {
    w.varint(f.viewChanges.size());
    for (const ViewChange& v : f.viewChanges) w.varint(v.query), w.view(v.view);
  }
  // No count is written: the reader reads exactly the header's field count, so a checkpoint must
  // hold one hash per field.
  for (uint32_t h : f.checkpoint) w.raw<uint32_t>(h);
}

ReplayFrame readFrame(Reader& r, uint8_t flags, size_t fields, std::optional<double>& lastDelta) {
  ReplayFrame f;
  // Bits outside the six known flags make the frame malformed.
  if (flags & ~(kHasDelta | kHasEvents | kResized | kFocusLost | kHasViews | kHasCheckpoint)) {
    r.fail("a frame is malformed");
    return f;
  }
  if (flags & kHasDelta) {
    f.deltaMs = r.raw<double>();
    // A stored delta must be finite and lie in [0, 1000] ms. Frames without one reuse the last
    // stored value.
    if (!std::isfinite(f.deltaMs) || f.deltaMs < 0 || f.deltaMs > 1000) r.fail("a frame time is invalid");
    lastDelta = f.deltaMs;
  } else if (!lastDelta) {
    r.fail("the first frame has no time");
  } else {
    f.deltaMs = *lastDelta;
  }
  if (flags & kHasEvents) {
    // The varint bound caps how many events a single frame can make the reader allocate.
    size_t n = r.varint(kMaxEventsPerFrame);
    for (size_t i = 0; i < n && r.ok(); ++i) f.events.push_back(readEvent(r));
  }
  f.resized = flags & kResized;
  f.focusLost = flags & kFocusLost;
  if (flags & kHasViews) {
    size_t n = r.varint(kMaxViewsPerFrame);
    for (size_t i = 0; i < n && r.ok(); ++i) {
      ViewChange v;
      v.query = static_cast<uint32_t>(r.varint(UINT32_MAX));
      v.view = r.view();
      f.viewChanges.push_back(v);
    }
  }
  if (flags & kHasCheckpoint) {
    if (fields == 0) r.fail("a checkpoint without hash fields");
    for (size_t i = 0; i < fields && r.ok(); ++i) f.checkpoint.push_back(r.raw<uint32_t>());
  }
  return f;
}

}  // namespace

std::string encodeReplay(const Replay& replay) {
  Writer w;
  writeHeader(w, replay.header, replay.frames.size());
  // lastDelta starts empty, so the first frame always carries its delta.
  std::optional<double> lastDelta;
  for (const ReplayFrame& f : replay.frames) writeFrame(w, f, lastDelta);
  w.u8(kTrailer);
  w.raw<uint32_t>(static_cast<uint32_t>(replay.frames.size()));
  return std::move(w.out);
}

std::optional<Replay> decodeReplay(const std::string& bytes, std::string& error) {
  // Bytes passed in directly are held to the same size limit as files read from disk.
  if (bytes.size() > kMaxReplayBytes) {
    error = "the file is too large for a replay";
    return std::nullopt;
  }
  Reader r(bytes);
  Replay replay;
  uint32_t frames = 0;
  // readHeader returns false only for a wrong magic or an unsupported version, and it sets error
  // itself in those cases.
  if (!readHeader(r, replay.header, frames, error)) return std::nullopt;
  // Every frame takes at least its flags byte, so a count beyond the bytes left is a lie.
  if (r.ok() && frames > bytes.size() - r.offset()) r.fail("the frame count is larger than the file");
  std::optional<double> lastDelta;
  const size_t fields = replay.header.fields.size();
  while (r.ok()) {
    uint8_t flags = r.u8();
    // Frames are read until the trailer, not until the header's count. If the file ends without a
    // trailer, the u8 read fails and the count read below reports the fault.
    if (!r.ok() || flags == kTrailer) break;
    replay.frames.push_back(readFrame(r, flags, fields, lastDelta));
  }
  uint32_t count = r.raw<uint32_t>();
  // Both the trailer's count and the number of frames actually read must equal the header's count.
  if (r.ok() && (count != frames || replay.frames.size() != frames))
    r.fail("the frame count does not match the frames");
  if (r.ok() && !r.atEnd()) r.fail("bytes follow the end of the replay");
  if (!r.ok()) {
    error = "the replay is damaged: " + r.error;
    return std::nullopt;
  }
  return replay;
}

std::optional<Replay> readReplayFile(const std::string& path, std::string& error) {
  // errno is reset so that a failed open does not report a stale error.
  errno = 0;
  // Opening at the end lets tellg give the size, so an oversized file is refused before any memory
  // is allocated for it.
  std::ifstream f(pathFromUtf8(path), std::ios::binary | std::ios::ate);
  if (!f) {
    error = errno ? std::generic_category().message(errno) : "cannot read " + path;
    return std::nullopt;
  }
  const std::streamoff size = f.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxReplayBytes) {
    error = size < 0 ? "cannot read " + path : "the file is too large for a replay";
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  // Return to the start before reading the whole file in one call.
  f.seekg(0);
  if (!f.read(bytes.data(), size)) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  return decodeReplay(bytes, error);
}

}  // namespace korv
