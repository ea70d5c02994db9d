// MP3 fixtures for the audio tests, encoded with LAME.
#pragma once
#include <gtest/gtest.h>
#include <lame/lame.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace korv::testing {

// Encodes a stereo cosine with LAME, LAME tag included (it carries delay and padding).
inline std::vector<uint8_t> encodeMp3(int rate, int frames, double hz) {
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, rate);
  lame_set_out_samplerate(gf, rate);
  lame_set_num_channels(gf, 2);
  lame_set_brate(gf, 192);
  lame_set_bWriteVbrTag(gf, 1);
  EXPECT_GE(lame_init_params(gf), 0);
  std::vector<float> l(frames), r(frames);
  for (int i = 0; i < frames; ++i)
    l[i] = r[i] = float(0.5 * std::cos(2.0 * std::numbers::pi * hz * i / rate));
  std::vector<uint8_t> out(frames * 2 + 20000);
  int n =
      lame_encode_buffer_ieee_float(gf, l.data(), r.data(), frames, out.data(), int(out.size()));
  EXPECT_GE(n, 0);
  int m = lame_encode_flush(gf, out.data() + n, int(out.size()) - n);
  EXPECT_GE(m, 0);
  out.resize(size_t(n + m));
  // The first frame was reserved for the tag; fill it in now that the totals are known.
  std::vector<uint8_t> tag(4096);
  size_t tagLen = lame_get_lametag_frame(gf, tag.data(), tag.size());
  EXPECT_GT(tagLen, 0u);
  std::copy(tag.begin(), tag.begin() + tagLen, out.begin());
  lame_close(gf);
  return out;
}

}  // namespace korv::testing
