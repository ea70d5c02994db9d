// Replay files: what is written comes back the same, and damaged files are refused with a
// reason instead of being half-read.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/replay/replay.h"

namespace korv {
namespace {

// A small replay with one of everything the format carries.
Replay sampleReplay() {
  // The sample sets the top bit of the start flags, puts an all-ones 64-bit word last in the
  // random state and uses non-ASCII text, so a value stored too narrow or with the wrong sign
  // would not come back equal.
  Replay r;
  r.header.version = "1.1.0";
  r.header.score = 4200;
  r.header.runMs = 50;
  r.header.random = {1, 2, 3, 0xFFFFFFFFFFFFFFFFull};
  r.header.view = {1280, 720, false};
  r.header.startFlags = 0x80000005;
  r.header.cheated = true;
  r.header.fields = {"player", "enemies"};
  r.header.input.keys = {{"KeyW", true, false, false}, {"Space", false, true, false}};
  r.header.input.pointer = {{10.5f, 20}, 1, true, false};
  // Only pad slot 1 is filled; the round-trip test also checks that slot 0 comes back unconnected.
  Gamepad& pad = r.header.input.pads[1];
  pad.index = 1, pad.connected = true, pad.instanceId = 7, pad.id = "Pad";
  // All 17 buttons are written, but only button 6 carries a value (0.5) that the round trip
  // checks.
  pad.buttons.assign(17, {});
  pad.buttons[6] = {true, 0.5f};
  pad.axes = {0.25f, -1, 0, 1};

  ReplayFrame a;
  // 1000 / 60 is about 16.667 and has no exact binary form; the round trip compares it with
  // EXPECT_EQ, so it must be stored bit for bit.
  a.deltaMs = 1000.0 / 60;
  // One event of each kind. Later tests depend on this order: index 0 gets shift set below, index
  // 2 is the pointer event and index 4 is the pad axis.
  a.events = {InputEvent::keyDown("KeyD", "d"), InputEvent::textInput("é!"),
              InputEvent::pointerEvent(InputEvent::Type::PointerDown, 3, 4, 2),
              InputEvent::padConnected(9, "Other", 6), InputEvent::padAxis(9, 3, -0.5f),
              InputEvent::padButton(9, 0, 1), InputEvent::padDisconnected(9)};
  a.events[0].key.shift = true;
  ReplayFrame b;
  b.deltaMs = a.deltaMs;  // stored once
  b.resized = b.focusLost = true;
  b.viewChanges = {{2, {1920, 1080, true}}};
  // A checkpoint has two fields here; the out-of-range test shows that setting only one of them is
  // refused.
  b.checkpoint = {0xDEADBEEF, 5};
  ReplayFrame c;
  // A frame with no events, flags or checkpoint, and a delta different from the frames before it.
  c.deltaMs = 16.9;
  r.frames = {a, b, c};
  return r;
}

// Compares the same fields whatever the event type, so fields a type does not use must also come
// back as they were written, which for these events means unchanged defaults.
void expectSameEvent(const InputEvent& x, const InputEvent& y) {
  EXPECT_EQ(x.type, y.type);
  EXPECT_EQ(x.key.kind, y.key.kind);
  EXPECT_EQ(x.key.code, y.key.code);
  EXPECT_EQ(x.key.key, y.key.key);
  EXPECT_EQ(x.key.text, y.key.text);
  EXPECT_EQ(x.key.shift, y.key.shift);
  EXPECT_EQ(x.pointer.x, y.pointer.x);
  EXPECT_EQ(x.pointer.button, y.pointer.button);
  EXPECT_EQ(x.padId, y.padId);
  EXPECT_EQ(x.padName, y.padName);
  EXPECT_EQ(x.axisCount, y.axisCount);
  EXPECT_EQ(x.index, y.index);
  EXPECT_EQ(x.value, y.value);
}

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
  const Replay r = sampleReplay();
  const std::string bytes = encodeReplay(r);
  std::string error;
  auto back = decodeReplay(bytes, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->header.version, "1.1.0");
  EXPECT_EQ(back->header.score, 4200u);
  EXPECT_EQ(back->header.random, r.header.random);
  EXPECT_EQ(back->header.view, r.header.view);
  EXPECT_EQ(back->header.startFlags, 0x80000005u);
  EXPECT_TRUE(back->header.cheated);
  EXPECT_EQ(back->header.fields, r.header.fields);
  ASSERT_EQ(back->header.input.keys.size(), 2u);
  EXPECT_TRUE(back->header.input.keys[1].justDown);
  EXPECT_EQ(back->header.input.pointer.pos.x, 10.5f);
  const Gamepad& pad = back->header.input.pads[1];
  EXPECT_TRUE(pad.connected);
  EXPECT_FALSE(back->header.input.pads[0].connected);
  EXPECT_EQ(pad.axes, r.header.input.pads[1].axes);
  EXPECT_EQ(pad.buttons[6].value, 0.5f);
  ASSERT_EQ(back->frames.size(), 3u);
  ASSERT_EQ(back->frames[0].events.size(), r.frames[0].events.size());
  for (size_t i = 0; i < r.frames[0].events.size(); ++i)
    expectSameEvent(back->frames[0].events[i], r.frames[0].events[i]);
  EXPECT_EQ(back->frames[1].deltaMs, r.frames[0].deltaMs);
  EXPECT_TRUE(back->frames[1].resized && back->frames[1].focusLost);
  EXPECT_EQ(back->frames[1].viewChanges[0].view, (ViewState{1920, 1080, true}));
  EXPECT_EQ(back->frames[1].checkpoint, r.frames[1].checkpoint);
  EXPECT_EQ(back->frames[2].deltaMs, 16.9);
  // Encoding the decoded replay gives the same bytes, so decoding drops nothing the encoder writes
  // and encoding is repeatable.
  EXPECT_EQ(encodeReplay(*back), bytes);
}

// Byte offset of the start flags: magic, format, version text, score, run time, random, view.
size_t startFlagsOffset(const Replay& r) {
  // With the version "1.1.0" (5 chars) this gives 4 + 2 + 2 + 5 + 8 + 8 + 32 + 5 = 66. The five
  // bytes from there are four of start flags and one cheat mark.
  return 4 + 2 + 2 + r.header.version.size() + 8 + 8 + 4 * 8 + 5;
}

TEST(ReplayFile, FormatOneFilesStillRead) {
  Replay r = sampleReplay();
  r.header.startFlags = 0, r.header.cheated = false;
  std::string bytes = encodeReplay(r);
  const std::string now = bytes;
  bytes.erase(startFlagsOffset(r), 5);  // version 1 had neither start flags nor the cheat mark
  // Byte 4 is the first of the two format bytes after the magic; setting only it gives format 1 as
  // long as the second byte is zero.
  bytes[4] = 1;
  std::string error;
  auto back = decodeReplay(bytes, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->header.startFlags, 0u);
  EXPECT_FALSE(back->header.cheated);
  EXPECT_EQ(back->header.fields, r.header.fields);
  EXPECT_EQ(back->frames.size(), 3u);
  // Reading a format 1 file keeps the fields it lacks at zero and false, so re-encoding yields
  // exactly the current-format bytes taken before the cut.
  EXPECT_EQ(encodeReplay(*back), now) << "written again in the current format";
}

TEST(ReplayFile, EveryTruncationIsRefused) {
  const std::string bytes = encodeReplay(sampleReplay());
  // Every prefix shorter than the whole file, from empty up to one byte short, must fail and give
  // a non-empty reason.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::string error;
    EXPECT_FALSE(decodeReplay(bytes.substr(0, n), error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
}

TEST(ReplayFile, DamagedFilesAreRefusedWithTheReason) {
  const std::string good = encodeReplay(sampleReplay());
  // frames + 1 is the u32 after the 0xFF marker. Writing 9 there contradicts the three frames that
  // precede it.
  const size_t afterMagic = 4, frames = good.size() - 5;  // the trailer is 0xFF + u32
  auto patched = [&](size_t at, std::string with) {
    std::string b = good;
    b.replace(at, with.size(), with);
    return b;
  };
  // The first frame's flags byte sits after the header; find it as the encoder laid it out.
  Replay noFrames = sampleReplay();
  noFrames.frames.clear();
  // The header is the same with or without frames, so the no-frame encoding minus its 5-byte
  // trailer is where frame 0 starts in the full encoding.
  const size_t firstFrame = encodeReplay(noFrames).size() - 5;
  // The cheat-mark case adds 4 to the start-flags offset to skip the four flag bytes. The
  // oversized input is all 'K', so it passes only if the size check comes before the magic check.
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"other magic", patched(0, "PNG!"), "not a replay"},
      {"newer format", patched(afterMagic, std::string("\x03\x00", 2)), "format 3"},
      {"format 0", patched(afterMagic, std::string("\x00\x00", 2)), "format 0"},
      {"cheat mark not yes or no", patched(startFlagsOffset(sampleReplay()) + 4, "\x02"), "yes/no"},
      {"bytes after the end", good + "x", "bytes follow"},
      {"frame count lies", patched(frames + 1, std::string("\x09\x00\x00\x00", 4)), "frame count"},
      {"unknown frame flags", patched(firstFrame, "\x40"), "frame is malformed"},
      {"too large", std::string(kMaxReplayBytes + 1, 'K'), "too large"},
      {"empty", "", "not a replay"},
  };
  // Each damaged input must be refused, and the reason must contain the case's phrase.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(decodeReplay(c.bytes, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
}

TEST(ReplayFile, ValuesOutsideWhatTheProgramMakesAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The encoder writes these values as they are; the decoder must refuse them.
  auto withFrame = [](auto edit) {
    Replay r = sampleReplay();
    edit(r.frames[0]);
    return encodeReplay(r);
  };
  // The cases in order are a NaN delta, a negative delta, a pad-axis value of 3, an infinite
  // pointer x and a checkpoint with only one field set.
  const std::string cases[] = {
      withFrame([nan](ReplayFrame& f) { f.deltaMs = nan; }),
      withFrame([](ReplayFrame& f) { f.deltaMs = -1; }),
      withFrame([](ReplayFrame& f) { f.events[4].value = 3; }),
      withFrame([](ReplayFrame& f) { f.events[2].pointer.x = std::numeric_limits<float>::infinity(); }),
      withFrame([](ReplayFrame& f) { f.checkpoint = {1}; }),  // one hash for two fields
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string error;
    // Only the refusal is checked here, not the wording of the reason.
    EXPECT_FALSE(decodeReplay(cases[i], error)) << i;
  }
}

}  // namespace
}  // namespace korv
