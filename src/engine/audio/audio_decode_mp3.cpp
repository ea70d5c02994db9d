// MP3 decoding through libmpg123 from memory, gapless (encoder delay and padding removed).
#include <mpg123.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/audio_cache.h"

namespace korv::audio_decode {
namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

mpg123_ssize_t readMem(void* handle, void* buf, size_t count) {
  auto* r = static_cast<MemoryReader*>(handle);
  size_t n = std::min(count, r->size - r->pos);
  std::memcpy(buf, r->data + r->pos, n);
  r->pos += n;
  return mpg123_ssize_t(n);
}

off_t seekMem(void* handle, off_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(handle);
  off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(r->pos) : off_t(r->size);
  off_t to = base + offset;
  if (to < 0 || to > off_t(r->size)) return -1;
  r->pos = size_t(to);
  return to;
}

struct HandleCloser {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};

bool configure(mpg123_handle* mh) {
  // Float output only, so every rate and channel count arrives in one encoding.
  if (mpg123_param(mh, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0) != MPG123_OK) return false;
  if (mpg123_format_none(mh) != MPG123_OK) return false;
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  return true;
}

}  // namespace

bool decodeMp3(const uint8_t* data, size_t size, Pcm& out) {
  static const bool initOk = mpg123_init() == MPG123_OK;  // no-op on 1.27+, needed before
  if (!initOk) return false;
  std::unique_ptr<mpg123_handle, HandleCloser> mh(mpg123_new(nullptr, nullptr));
  if (!mh || !configure(mh.get())) return false;
  MemoryReader reader{data, size, 0};
  if (mpg123_replace_reader_handle(mh.get(), readMem, seekMem, nullptr) != MPG123_OK) return false;
  if (mpg123_open_handle(mh.get(), &reader) != MPG123_OK) return false;

  long rate = 0;
  int channels = 0, encoding = 0;
  std::vector<float> samples;
  std::vector<unsigned char> chunk(64 * 1024);
  for (;;) {
    size_t got = 0;
    int rc = mpg123_read(mh.get(), chunk.data(), chunk.size(), &got);
    if (rc == MPG123_NEW_FORMAT) {
      mpg123_getformat(mh.get(), &rate, &channels, &encoding);
      // A stream that switches format mid-way is not something our assets do; refuse it.
      if (out.rate != 0 && (out.rate != rate || out.channels != channels)) return false;
      out.rate = int(rate);
      out.channels = channels;
      continue;
    }
    size_t n = got / sizeof(float);
    if (n > 0) {
      size_t old = samples.size();
      samples.resize(old + n);
      std::memcpy(samples.data() + old, chunk.data(), n * sizeof(float));
    }
    if (rc == MPG123_DONE) break;
    if (rc != MPG123_OK) return false;
  }
  if (out.rate <= 0 || out.channels < 1 || out.channels > 2 || samples.empty()) return false;
  out.samples = std::move(samples);
  return true;
}

}  // namespace korv::audio_decode
