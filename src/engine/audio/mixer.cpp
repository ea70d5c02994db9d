// Mixer: voice table, command handling and the per-block mix. Runs on the audio thread.
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_engine.h"
#include "engine/audio/audio_stream.h"

namespace korv {
namespace {

constexpr float kRampStep = 1.0f / Mixer::kRampFrames;

float approach(float g, float target) {
  float d = target - g;
  if (d > kRampStep) return g + kRampStep;
  if (d < -kRampStep) return g - kRampStep;
  return target;
}

// Linear up to the knee, then bends smoothly towards +-1 so peaks never exceed full scale.
float softClip(float x) {
  constexpr float kKnee = 0.9f;
  float a = std::fabs(x);
  if (a <= kKnee) return x;
  float y = kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee));
  return x < 0 ? -y : y;
}

}  // namespace

Mixer::Mixer() {
  pending_.reserve(256);
  processing_.reserve(256);
  retired_.reserve(kMaxVoices);
}

Mixer::~Mixer() {
  for (Voice& v : voices_) delete v.stream;
  for (const MixCommand& c : pending_) delete c.stream;
  freeEndedStreams();
}

// The audio thread never frees: a decoder it is done with waits here for the game thread.
void Mixer::retire(Mp3Stream* stream) {
  if (!stream) return;
  std::lock_guard lock(retiredMutex_);
  retired_.push_back(stream);
}

void Mixer::freeEndedStreams() {
  std::vector<Mp3Stream*> ended;
  {
    std::lock_guard lock(retiredMutex_);
    if (retired_.empty()) return;
    ended.reserve(kMaxVoices);
    ended.swap(retired_);
  }
  for (Mp3Stream* s : ended) delete s;
}

// Frees a voice's slot, handing its decoder back.
void Mixer::clear(Voice& v) {
  retire(v.stream);
  v = Voice{};
}

void Mixer::post(std::vector<MixCommand>& staged) {
  if (staged.empty()) return;
  {
    std::lock_guard lock(queueMutex_);
    if (pending_.empty()) {
      pending_.swap(staged);
    } else {
      pending_.insert(pending_.end(), staged.begin(), staged.end());
    }
  }
  staged.clear();
}

int Mixer::activeVoices() const {
  return int(std::count_if(voices_.begin(), voices_.end(),
                           [](const Voice& v) { return v.state != State::Free; }));
}

Mixer::Voice* Mixer::voiceOf(SoundInstance* inst) {
  return inst->slot_ >= 0 ? &voices_[size_t(inst->slot_)] : nullptr;
}

Mixer::Voice* Mixer::allocate() {
  for (Voice& v : voices_)
    if (v.state == State::Free) return &v;
  return nullptr;
}

// Lets a voice fade out on its own: the instance is free to start again at once.
void Mixer::detach(Voice& v) {
  if (v.inst) v.inst->slot_ = -1;
  v.inst = nullptr;
  v.target = 0;
  if (v.gain > 0)
    v.state = State::Stopping;
  else
    clear(v);  // silent already (paused or at volume 0): free it now, decoder and all
}

// A non-looping voice reached its end.
void Mixer::finish(Voice& v) {
  if (v.inst) {
    v.inst->position_.store(0, std::memory_order_relaxed);
    v.inst->endedGen_.store(v.gen, std::memory_order_release);
    v.inst->slot_ = -1;
  }
  clear(v);
}

void Mixer::limitOneShots() {
  int count = 0;
  Voice* oldest = nullptr;
  for (Voice& v : voices_) {
    if (v.state == State::Free || !v.inst || !v.oneShot) continue;
    ++count;
    if (!oldest || v.seq < oldest->seq) oldest = &v;
  }
  if (count < AudioEngine::kMaxOneShots || !oldest) return;
  oldest->inst->endedGen_.store(oldest->gen, std::memory_order_release);
  detach(*oldest);
}

void Mixer::start(const MixCommand& c) {
  SoundInstance* inst = c.inst;
  if (Voice* old = voiceOf(inst)) detach(*old);  // a restart fades the old sound out
  bool empty = !c.buf || c.buf->frames() == 0;
  if (c.oneShot) limitOneShots();
  Voice* v = (empty && !c.loop) ? nullptr : allocate();
  if (!v) {
    // Nothing to play (or no voice left): a one-off play is over at once.
    if (!c.loop) inst->endedGen_.store(c.gen, std::memory_order_release);
    return retire(c.stream);
  }
  *v = Voice{};
  v->inst = inst;
  v->buf = empty ? nullptr : c.buf;
  v->stream = empty ? nullptr : c.stream;
  if (empty) retire(c.stream);
  v->gain = v->target = v->volume = c.volume;
  v->state = State::Playing;
  v->loop = c.loop;
  v->oneShot = c.oneShot;
  v->gen = c.gen;
  v->seq = nextSeq_++;
  inst->slot_ = int(v - voices_.data());
  inst->position_.store(0, std::memory_order_relaxed);
}

void Mixer::apply(const MixCommand& c) {
  if (c.op == MixOp::Mute) {
    masterTarget_ = c.flag ? 0.0f : 1.0f;
    return;
  }
  if (c.op == MixOp::Play) return start(c);
  Voice* v = voiceOf(c.inst);
  switch (c.op) {
    case MixOp::Stop:
      if (v) detach(*v);
      break;
    case MixOp::Destroy:
      if (v) detach(*v);
      c.inst->released_.store(true, std::memory_order_release);
      break;
    case MixOp::Pause:
      // Every pause fades over the same frames whatever the gain, so voices paused together
      // (the layers of one track) stop on the same sample and resume in step.
      if (v && v->state == State::Playing) {
        v->state = State::Pausing;
        v->target = 0;
        v->pauseLeft = kRampFrames;
        v->pauseStep = v->gain / kRampFrames;
      }
      break;
    case MixOp::Resume:
      if (v && (v->state == State::Pausing || v->state == State::Paused)) {
        v->state = State::Playing;
        v->target = v->volume;
      }
      break;
    case MixOp::SetVolume:
      if (v) {
        v->volume = c.volume;
        if (v->state == State::Playing) v->target = c.volume;
      }
      break;
    default:
      break;
  }
}

void Mixer::render(float* out, int frames) {
  {
    std::lock_guard lock(queueMutex_);
    processing_.swap(pending_);
  }
  for (const MixCommand& c : processing_) apply(c);
  processing_.clear();

  if (out) std::fill(out, out + size_t(frames) * 2, 0.0f);
  for (Voice& v : voices_) {
    if (v.state == State::Free || v.state == State::Paused) continue;
    mixVoice(v, out, frames);
    if (v.state != State::Free && v.inst) v.inst->position_.store(v.pos, std::memory_order_relaxed);
  }
  master(out, frames);
}

void Mixer::mixVoice(Voice& v, float* out, int frames) {
  const int64_t n = v.buf ? int64_t(v.buf->frames()) : 0;
  const float* src = n && !v.stream ? v.buf->samples.data() : nullptr;
  int i = 0;
  while (i < frames) {
    int seg = n ? int(std::min<int64_t>(frames - i, n - v.pos)) : frames - i;
    const float* s = nullptr;
    if (!out)
      ;  // advancing without output: positions and gains move, no sample is read
    else if (v.stream)
      s = v.stream->at(v.pos, seg, seg);  // a streamed block may end before the segment
    else if (n)
      s = src + v.pos * 2;
    float* o = out ? out + size_t(i) * 2 : nullptr;
    int k = 0;
    if (v.state == State::Pausing) {
      k = fadePause(v, s, o, seg);
      if (v.pauseLeft == 0) {
        if (n) v.pos += k;
        v.state = State::Paused;
        return;
      }
    }
    for (; k < seg && v.gain != v.target; ++k) {
      v.gain = approach(v.gain, v.target);
      if (s) {
        o[2 * k] += s[2 * k] * v.gain;
        o[2 * k + 1] += s[2 * k + 1] * v.gain;
      }
    }
    if (v.state == State::Stopping && v.gain == 0) return clear(v);  // faded out
    if (s && v.gain != 0) {
      const float g = v.gain;
      for (; k < seg; ++k) {
        o[2 * k] += s[2 * k] * g;
        o[2 * k + 1] += s[2 * k + 1] * g;
      }
    }
    i += seg;
    if (!n) return;  // silent voice (missing sound): only its gain moves
    v.pos += seg;
    if (v.pos >= n) {
      v.pos = 0;
      if (!v.loop) return finish(v);
    }
  }
}

// The pause fade: the gain falls linearly to 0 over the voice's remaining pause frames.
// Returns the frames of the segment it played.
int Mixer::fadePause(Voice& v, const float* s, float* o, int seg) {
  int k = 0;
  for (; k < seg && v.pauseLeft > 0; ++k) {
    v.gain = v.pauseStep * float(--v.pauseLeft);
    if (s) {
      o[2 * k] += s[2 * k] * v.gain;
      o[2 * k + 1] += s[2 * k + 1] * v.gain;
    }
  }
  return k;
}

void Mixer::master(float* out, int frames) {
  if (!out) {
    for (int i = 0; i < frames && masterGain_ != masterTarget_; ++i)
      masterGain_ = approach(masterGain_, masterTarget_);
    return;
  }
  for (int i = 0; i < frames; ++i) {
    if (masterGain_ != masterTarget_) masterGain_ = approach(masterGain_, masterTarget_);
    out[2 * i] = softClip(out[2 * i] * masterGain_);
    out[2 * i + 1] = softClip(out[2 * i + 1] * masterGain_);
  }
}

}  // namespace korv
