// AudioEngine and SoundInstance: game-thread bookkeeping of instances, the per-frame command
// batch, completion callbacks and instance release.
#include "engine/audio/audio_engine.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/mixer.h"

namespace korv {

struct AudioCore {
  // Declaration order matters: the device goes first, so no callback outlives the mixer.
  AudioCache cache;
  Mixer mixer;
  std::unique_ptr<AudioDevice> device;
  std::vector<MixCommand> staged;  // this frame's commands, handed over in update()
  std::vector<std::shared_ptr<SoundInstance>> instances;
  std::vector<std::shared_ptr<SoundInstance>> dying;  // destroy posted, mixer not done yet
  bool muted = false;

  void post(const MixCommand& c) { staged.push_back(c); }
  void flush() { mixer.post(staged); }
};

namespace {
float cleanVolume(float v) {
  return std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
}
}  // namespace

// --- SoundInstance ---------------------------------------------------------------

void SoundInstance::play() {
  if (!core_) return;
  ++gen_;
  playing_ = true;
  paused_ = false;
  MixCommand c{MixOp::Play, this, core_->cache.get(key_), nullptr, volume_, gen_};
  if (c.buf && c.buf->streamed()) c.stream = new Mp3Stream(*c.buf);  // owned by the mixer now
  c.loop = loop_;
  c.oneShot = oneShot_;
  core_->post(c);
}

void SoundInstance::stop() {
  playing_ = false;
  paused_ = false;
  if (core_) core_->post({MixOp::Stop, this});
}

void SoundInstance::pause() {
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
  if (core_) core_->post({MixOp::Pause, this});
}

void SoundInstance::resume() {
  if (!paused_) return;
  paused_ = false;
  playing_ = true;
  if (core_) core_->post({MixOp::Resume, this});
}

void SoundInstance::setVolume(float volume) {
  volume_ = cleanVolume(volume);
  if (core_) core_->post({MixOp::SetVolume, this, nullptr, nullptr, volume_});
}

// --- AudioEngine -----------------------------------------------------------------

AudioEngine::AudioEngine(bool headless) : core_(std::make_unique<AudioCore>()) {
  core_->device = headless ? makeNullAudioDevice(core_->mixer) : makeSdlAudioDevice(core_->mixer);
}

std::unique_ptr<AudioEngine> AudioEngine::createDevice() {
  return std::unique_ptr<AudioEngine>(new AudioEngine(false));
}

std::unique_ptr<AudioEngine> AudioEngine::createHeadless() {
  return std::unique_ptr<AudioEngine>(new AudioEngine(true));
}

AudioEngine::~AudioEngine() {
  core_->device.reset();  // stops the audio thread before anything else goes
  for (const MixCommand& c : core_->staged) delete c.stream;  // never handed to the mixer
  // The game may still hold instances: they become inert.
  for (auto& in : core_->instances) in->core_ = nullptr;
  for (auto& in : core_->dying) in->core_ = nullptr;
}

AudioCache& AudioEngine::cache() {
  return core_->cache;
}

void AudioEngine::play(const std::string& key, float volume) {
  if (!core_->cache.exists(key)) return;
  auto inst = std::shared_ptr<SoundInstance>(
      new SoundInstance(core_.get(), key, false, cleanVolume(volume), true));
  core_->instances.push_back(inst);
  inst->play();
  if (played_.size() >= 256) played_.erase(played_.begin());
  played_.push_back({key, cleanVolume(volume)});
}

std::shared_ptr<SoundInstance> AudioEngine::add(const std::string& key, bool loop, float volume) {
  auto inst = std::shared_ptr<SoundInstance>(
      new SoundInstance(core_.get(), key, loop, cleanVolume(volume), false));
  core_->instances.push_back(inst);
  return inst;
}

std::vector<std::shared_ptr<SoundInstance>> AudioEngine::getAll(const std::string& key) const {
  std::vector<std::shared_ptr<SoundInstance>> out;
  for (const auto& in : core_->instances)
    if (in->key_ == key) out.push_back(in);
  return out;
}

void AudioEngine::setMute(bool muted) {
  core_->muted = muted;
  MixCommand c{MixOp::Mute};
  c.flag = muted;
  core_->post(c);
}

bool AudioEngine::muted() const {
  return core_->muted;
}

void AudioEngine::update() {
  core_->flush();
  core_->device->update();
  std::vector<std::function<void()>> callbacks;
  for (auto& in : core_->instances) {
    bool active = in->playing_ || in->paused_;
    if (active && in->endedGen_.load(std::memory_order_acquire) == in->gen_) {
      in->playing_ = false;
      in->paused_ = false;
      if (in->onComplete_) callbacks.push_back(in->onComplete_);
    }
  }
  sweep();
  core_->flush();
  core_->mixer.freeEndedStreams();
  // Last, so a callback may freely play, add or stop sounds.
  for (auto& fn : callbacks) fn();
}

// Instances nobody but the engine holds and that are silent are handed back to the mixer;
// they are freed once the mixer confirms it holds no pointer to them.
void AudioEngine::sweep() {
  auto& dying = core_->dying;
  std::erase_if(dying,
                [](const auto& in) { return in->released_.load(std::memory_order_acquire); });
  std::erase_if(core_->instances, [&](auto& in) {
    if (in.use_count() > 1 || in->playing_ || in->paused_) return false;
    core_->post({MixOp::Destroy, in.get()});
    dying.push_back(std::move(in));
    return true;
  });
}

std::vector<VoiceInfo> AudioEngine::voices() const {
  std::vector<VoiceInfo> out;
  for (const auto& in : core_->instances) {
    if (!in->playing_ && !in->paused_) continue;
    out.push_back({in->key_, in->volume_, in->loop_, in->paused_, in->position()});
  }
  return out;
}

bool AudioEngine::headless() const {
  return core_->device->headless();
}

void AudioEngine::advance(double ms) {
  core_->flush();
  core_->device->advance(ms);
}

void AudioEngine::setRecording(bool on) {
  core_->device->setRecording(on);
}

const std::vector<float>& AudioEngine::recording() const {
  static const std::vector<float> kNone;
  const std::vector<float>* rec = core_->device->recording();
  return rec ? *rec : kNone;
}

bool AudioEngine::writeWav(const std::string& path) const {
  const std::vector<float>* rec = core_->device->recording();
  return rec && writeStereoWav(path, *rec);
}

}  // namespace korv
