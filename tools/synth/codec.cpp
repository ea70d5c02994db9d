// MP3 encode and decode (see codec.h).
#include "synth/codec.h"

#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace korv::synth {
namespace {

// The pre-roll is twice the post-roll. A loop must be longer than their sum, 3456 frames, to be
// wrapped.
constexpr size_t kPreRoll = 2304, kPostRoll = 1152;  // loop context, in frames

// CRC-16 of the LAME tag (polynomial 0x8005, bit-reflected, start 0).
uint16_t tagCrc(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    // The CRC is bit-reflected, so each byte is processed least significant bit first, shifting
    // right.
    crc ^= data[i];
    for (int b = 0; b < 8; ++b)
      crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

// Adds to the delay and padding fields of the LAME tag in the first frame and re-signs it.
bool widenGaplessTag(uint8_t* frame, size_t size, size_t moreDelay, size_t morePadding) {
  const uint8_t* end = frame + size;
  const uint8_t* info = nullptr;
  // info is null on the first pass, so "Info" is searched first. "Xing" is searched only when
  // "Info" was not found.
  for (const char* id : {"Info", "Xing"}) {
    auto* tag = reinterpret_cast<const uint8_t*>(id);
    if (!info || info == end)
      info = std::search(static_cast<const uint8_t*>(frame), end, tag, tag + 4);
  }
  // The 4-byte id and the 4 flag bytes must fit inside the frame.
  if (info == end || info + 8 > end) return false;
  uint32_t flags =
      uint32_t(info[4]) << 24 | uint32_t(info[5]) << 16 | uint32_t(info[6]) << 8 | info[7];
  // Each set flag bit adds its optional field after the 8-byte header. With all four bits set, the
  // LAME tag starts 8 + 4 + 4 + 100 + 4 = 120 bytes after the id.
  size_t offset = size_t(info - frame) + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) +
                  (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
  uint8_t* lame = frame + offset;
  if (offset + 36 > size || std::memcmp(lame, "LAME", 4) != 0) return false;
  // The stored CRC is big-endian in bytes 34 and 35 and covers the frame up to byte 34 of the LAME
  // tag. A mismatch makes the function refuse to edit.
  if (tagCrc(frame, offset + 34) != (lame[34] << 8 | lame[35]))
    return false;  // not the layout we know
  // Delay and padding are two 12-bit fields packed into bytes 21 to 23. For example, bytes 0x10,
  // 0x02 and 0x00 give a delay of 0x100 = 256 and padding of 0x200 = 512.
  size_t delay = size_t(lame[21]) << 4 | lame[22] >> 4;
  size_t padding = size_t(lame[22] & 0x0F) << 8 | lame[23];
  delay += moreDelay;
  padding += morePadding;
  // Both fields top out at 0xFFF = 4095. Adding kPreRoll needs an existing delay of 1791 or less.
  if (delay > 0xFFF || padding > 0xFFF) return false;
  lame[21] = uint8_t(delay >> 4);
  lame[22] = uint8_t((delay & 0x0F) << 4 | padding >> 8);
  lame[23] = uint8_t(padding & 0xFF);
  uint16_t crc = tagCrc(frame, offset + 34);
  lame[34] = uint8_t(crc >> 8);
  lame[35] = uint8_t(crc & 0xFF);
  return true;
}

}  // namespace

std::vector<uint8_t> encodeMp3(const Stereo& loopOrSound, int kbps, bool loop) {
  Stereo s;
  // The encoded signal is the last kPreRoll frames, then the whole loop, then the first kPostRoll
  // frames. A 10000-frame loop becomes 2304 + 10000 + 1152 = 13456 frames. Shorter loops are
  // encoded plain, and loop is cleared.
  if (loop && loopOrSound.size() > kPreRoll + kPostRoll) {
    for (const auto& [dst, src] :
         {std::pair(&s.l, &loopOrSound.l), std::pair(&s.r, &loopOrSound.r)}) {
      dst->assign(src->end() - long(kPreRoll), src->end());
      dst->insert(dst->end(), src->begin(), src->end());
      dst->insert(dst->end(), src->begin(), src->begin() + long(kPostRoll));
    }
  } else {
    loop = false;
    s = loopOrSound;
  }
  lame_global_flags* gf = lame_init();
  if (!gf) return {};
  lame_set_in_samplerate(gf, kRate);
  lame_set_out_samplerate(gf, kRate);
  lame_set_num_channels(gf, 2);
  lame_set_mode(gf, JOINT_STEREO);
  lame_set_brate(gf, kbps);
  lame_set_VBR(gf, vbr_off);
  lame_set_quality(gf, 2);
  lame_set_bWriteVbrTag(gf, 1);  // the Info tag carries delay and padding for gapless decoding
  std::vector<uint8_t> out;
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    return out;
  }
  const int n = int(s.size());
  // The output buffer holds the whole encode plus the flush in one allocation. If either call
  // returns a negative value, the function returns empty.
  out.resize(size_t(1.25 * n + 7200 + 16384));
  int written =
      lame_encode_buffer_ieee_float(gf, s.l.data(), s.r.data(), n, out.data(), int(out.size()));
  int flushed =
      written < 0 ? -1 : lame_encode_flush(gf, out.data() + written, int(out.size()) - written);
  if (written < 0 || flushed < 0) {
    lame_close(gf);
    return {};
  }
  out.resize(size_t(written + flushed));
  // The first frame was reserved for the tag; now that the totals are known, fill it in.
  std::vector<uint8_t> tag(8192);
  // The tag frame must be fetched before lame_close. It then overwrites the first tagLen bytes,
  // which the encoder reserved because bWriteVbrTag is set.
  size_t tagLen = lame_get_lametag_frame(gf, tag.data(), tag.size());
  lame_close(gf);
  if (tagLen == 0 || tagLen > out.size()) return {};
  // The pre- and post-roll are added to the tag's delay and padding, so a gapless decoder drops
  // exactly those frames.
  if (loop && !widenGaplessTag(tag.data(), tagLen, kPreRoll, kPostRoll)) return {};
  std::copy(tag.begin(), tag.begin() + long(tagLen), out.begin());
  return out;
}

bool decodeMp3File(const std::string& path, Stereo& out, int& rate) {
  struct Closer {
    void operator()(mpg123_handle* h) const {
      mpg123_close(h);
      mpg123_delete(h);
    }
  };
  // Being static, mpg123_init runs once per process, and its result is reused by every later call.
  static const bool initOk = mpg123_init() == MPG123_OK;
  if (!initOk) return false;
  std::unique_ptr<mpg123_handle, Closer> mh(mpg123_new(nullptr, nullptr));
  if (!mh) return false;
  mpg123_param(mh.get(), MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
  // Clearing every format and then allowing one restricts output to 32-bit float stereo at kRate.
  mpg123_format_none(mh.get());
  mpg123_format(mh.get(), kRate, MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_open(mh.get(), path.c_str()) != MPG123_OK) return false;
  long r = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(mh.get(), &r, &channels, &encoding) != MPG123_OK) return false;
  std::vector<float> samples, chunk(32768);
  for (;;) {
    size_t got = 0;
    // got counts bytes, not samples, which is why it is divided by sizeof(float) below.
    int rc = mpg123_read(mh.get(), chunk.data(), chunk.size() * sizeof(float), &got);
    // Samples are appended before rc is checked, so data returned with MPG123_DONE is kept.
    samples.insert(samples.end(), chunk.begin(), chunk.begin() + long(got / sizeof(float)));
    if (rc == MPG123_DONE) break;
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) return false;
  }
  rate = int(r);
  out.resize(0);
  // The interleaved L R pairs are split into the two channels, and a lone trailing sample is
  // dropped.
  out.resize(samples.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out.l[i] = samples[2 * i];
    out.r[i] = samples[2 * i + 1];
  }
  // out is filled even when the check fails. The function returns false when the file is not
  // stereo or decoded nothing.
  return channels == 2 && !samples.empty();
}

}  // namespace korv::synth
