// MP3 decoding through libmpg123 from memory, gapless (encoder delay and padding removed):
// whole files at load, and Mp3Stream's block-by-block decode of the long ones.
#include <mpg123.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/audio_cache.h"
#include "engine/audio/audio_stream.h"

namespace korv {
namespace audio_decode {
namespace {

// Lets libmpg123 read MP3 bytes from memory and decode them to float32 with encoder delay and
// padding removed. MemoryReader holds the bytes and a cursor, readMem and seekMem serve it to the
// library, and openMemory builds a configured handle over it. probeMp3 scans a file for its rate,
// channel count and exact length without keeping samples, decodeMp3 reads a whole file into a Pcm,
// and Mp3Stream decodes one block at a time into stereo for at(), rewinding to the start whenever
// asked for an earlier position. The reader must outlive the handle reading it.
struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Copies at most the bytes left after pos, so once pos reaches size every call returns 0.
mpg123_ssize_t readMem(void* handle, void* buf, size_t count) {
  auto* r = static_cast<MemoryReader*>(handle);
  size_t n = std::min(count, r->size - r->pos);
  std::memcpy(buf, r->data + r->pos, n);
  r->pos += n;
  return mpg123_ssize_t(n);
}

// Computes the target from the start, the cursor or the end as whence asks; a target outside
// 0..size returns -1 and leaves pos where it was.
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

// mpg123_format_none clears every accepted output format, then float32 mono and stereo are allowed
// at each rate the library lists; the results of the individual mpg123_format calls are not
// checked.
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

using Handle = std::unique_ptr<mpg123_handle, HandleCloser>;

// A handle reading from `reader` (which must outlive it), or null.
Handle openMemory(MemoryReader& reader) {
  static const bool initOk = mpg123_init() == MPG123_OK;  // no-op on 1.27+, needed before
  if (!initOk) return nullptr;
  Handle mh(mpg123_new(nullptr, nullptr));
  if (!mh || !configure(mh.get())) return nullptr;
  if (mpg123_replace_reader_handle(mh.get(), readMem, seekMem, nullptr) != MPG123_OK)
    return nullptr;
  // The handle keeps the address of reader, which is why the caller must keep it alive.
  if (mpg123_open_handle(mh.get(), &reader) != MPG123_OK) return nullptr;
  return mh;
}

}  // namespace

// mpg123_scan reads the whole stream so that mpg123_length reports the exact gapless length in
// frames per channel rather than an estimate; a zero or unknown length, or more than two channels,
// makes the probe fail.
bool probeMp3(const uint8_t* data, size_t size, int& rate, int& channels, size_t& frames) {
  MemoryReader reader{data, size, 0};
  Handle mh = openMemory(reader);
  if (!mh || mpg123_scan(mh.get()) != MPG123_OK) return false;
  long r = 0;
  int enc = 0;
  if (mpg123_getformat(mh.get(), &r, &channels, &enc) != MPG123_OK) return false;
  off_t length = mpg123_length(mh.get());
  if (length <= 0 || channels < 1 || channels > 2) return false;
  rate = int(r);
  frames = size_t(length);
  return true;
}

bool decodeMp3(const uint8_t* data, size_t size, Pcm& out) {
  MemoryReader reader{data, size, 0};
  Handle mh = openMemory(reader);
  if (!mh) return false;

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
    // Data is appended before rc is checked, so samples returned together with MPG123_DONE are
    // kept.
    size_t n = got / sizeof(float);
    if (n > 0) {
      size_t old = samples.size();
      samples.resize(old + n);
      std::memcpy(samples.data() + old, chunk.data(), n * sizeof(float));
    }
    if (rc == MPG123_DONE) break;
    if (rc != MPG123_OK) return false;
  }
  // out.rate and out.channels may already be set when this returns false; only out.samples is left
  // untouched.
  if (out.rate <= 0 || out.channels < 1 || out.channels > 2 || samples.empty()) return false;
  out.samples = std::move(samples);
  return true;
}

}  // namespace audio_decode

// ---- Mp3Stream --------------------------------------------------------------------------

namespace {
constexpr int kReadFloats = 4608;  // one read: four MP3 frames of stereo (or eight of mono)
}

// reader is declared before mh, so members are destroyed in reverse order and the handle is closed
// before the reader it reads from goes away.
struct Mp3Stream::Decoder {
  audio_decode::MemoryReader reader;
  audio_decode::Handle mh;
  int channels = 0;
};

// block_ holds kReadFloats stereo frames, enough for one mono read of kReadFloats frames widened
// to two channels. The first block is decoded at once; if the handle could not be opened, mh stays
// null and decodeBlock keeps returning false.
Mp3Stream::Mp3Stream(const AudioBuffer& buf)
    : dec_(std::make_unique<Decoder>()),
      frames_(buf.frames()),
      block_(size_t(kReadFloats) * 2),
      raw_(kReadFloats) {
  ++live_;
  dec_->reader = {buf.encoded.data(), buf.encoded.size(), 0};
  dec_->mh = audio_decode::openMemory(dec_->reader);
  decodeBlock();
}

Mp3Stream::~Mp3Stream() {
  --live_;
}

// Decodes the frames after the current block into the block; false at the end or on error.
bool Mp3Stream::decodeBlock() {
  if (!dec_->mh) return false;
  for (;;) {
    size_t got = 0;
    int rc = mpg123_read(dec_->mh.get(), raw_.data(), raw_.size() * sizeof(float), &got);
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int enc = 0;
      mpg123_getformat(dec_->mh.get(), &rate, &dec_->channels, &enc);
      continue;
    }
    const int ch = dec_->channels;
    // Frames are floats divided by channels; before the first MPG123_NEW_FORMAT channels is 0 and
    // any data counts as no frames.
    const size_t n = ch > 0 ? got / sizeof(float) / size_t(ch) : 0;
    if (n > 0) {
      // Advancing by the previous block's length keeps blocks contiguous in frame positions; after
      // rewind both are 0, so the first block starts at frame 0.
      blockStart_ += blockFrames_;
      blockFrames_ = int(n);
      for (size_t i = 0; i < n; ++i) {
        block_[i * 2] = raw_[i * size_t(ch)];
        // The right channel reads the last channel: index 0 for mono, which duplicates it, and
        // index 1 for stereo.
        block_[i * 2 + 1] = raw_[i * size_t(ch) + size_t(ch - 1)];
      }
      return true;
    }
    // A read with no frames and MPG123_OK loops again; MPG123_DONE or an error ends decoding.
    if (rc != MPG123_OK) return false;
  }
}

void Mp3Stream::rewind() {
  blockStart_ = 0;
  blockFrames_ = 0;
  if (dec_->mh && mpg123_seek(dec_->mh.get(), 0, SEEK_SET) == 0) decodeBlock();
}

// Returns a pointer to frame pos inside the current block, with count limited by max and by the
// block's end: with blockStart_ 1000, blockFrames_ 1152, pos 1500 and max 1024, count is min(1024,
// 2152 - 1500) = 652. An earlier pos decodes forward again from frame 0.
const float* Mp3Stream::at(int64_t pos, int max, int& count) {
  if (pos < blockStart_) rewind();
  while (pos >= blockStart_ + blockFrames_) {
    if (!decodeBlock()) {
      // Past the decodable end: silence from here until a rewind.
      blockStart_ = pos;
      // A silent block of kReadFloats frames starting at pos makes the loop end and gives the
      // caller something to read.
      blockFrames_ = int(block_.size() / 2);
      std::fill(block_.begin(), block_.end(), 0.0f);
    }
  }
  count = int(std::min<int64_t>(max, blockStart_ + blockFrames_ - pos));
  return block_.data() + (pos - blockStart_) * 2;
}

// Decodes a streamed buffer completely into frames() * 2 floats, at most one block per at() call;
// if decoding ends early, the remaining frames are filled with silence.
std::vector<float> decodeStreamed(const AudioBuffer& buf) {
  Mp3Stream stream(buf);
  std::vector<float> out(buf.frames() * 2);
  for (int64_t pos = 0, n = int64_t(buf.frames()); pos < n;) {
    int count = 0;
    const float* s = stream.at(pos, int(std::min<int64_t>(n - pos, 1 << 20)), count);
    std::copy(s, s + size_t(count) * 2, out.begin() + pos * 2);
    pos += count;
  }
  return out;
}

}  // namespace korv
