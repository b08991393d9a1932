#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "internal/platform/audio/output.h"

namespace qb::audio {
namespace {

constexpr int kChannels = 2;
// Alerts that overlap each take a mixing channel.
constexpr int kMixingChannels = 16;

std::string SDLError() { return SDL_GetError(); }

class SDLClip final : public Clip {
 public:
  // `samples` holds the sound when the clip was rendered here rather than
  // decoded by the mixer, which then owns the memory.
  SDLClip(Mix_Chunk* chunk, std::vector<float> samples) : chunk_(chunk), samples_(std::move(samples)) {}
  ~SDLClip() override { Mix_FreeChunk(chunk_); }
  SDLClip(const SDLClip&) = delete;
  SDLClip& operator=(const SDLClip&) = delete;

  Mix_Chunk* chunk() const { return chunk_; }

 private:
  Mix_Chunk* chunk_;
  std::vector<float> samples_;
};

class SDLOutput final : public Output {
 public:
  ~SDLOutput() override { Close(); }

  Status Open(int sampleRate, int bufferFrames) override {
    std::lock_guard lock(mu_);
    if (open_) return Ok();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(SDLError());
    // MP3 support is loaded on demand; without it only MP3 files fail.
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudioDevice(sampleRate, AUDIO_F32SYS, kChannels, bufferFrames, nullptr, 0) != 0) {
      std::string error = SDLError();
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return Fail(std::move(error));
    }
    Mix_AllocateChannels(kMixingChannels);
    open_ = true;
    return Ok();
  }

  void Close() override {
    std::lock_guard lock(mu_);
    if (!open_) return;
    Mix_HaltChannel(-1);
    playing_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
  }

  Result<std::unique_ptr<Clip>> Decode(std::span<const std::byte> file) override {
    std::lock_guard lock(mu_);
    if (!open_) return Fail("audio output is closed");
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    if (rw == nullptr) return Fail(SDLError());
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (chunk == nullptr) return Fail(SDLError());
    return std::make_unique<SDLClip>(chunk, std::vector<float>());
  }

  Result<std::unique_ptr<Clip>> Render(SampleSource& source) override {
    std::vector<float> samples;
    std::vector<Frame> buffer(4096);
    for (;;) {
      const auto [frames, more] = source.Stream(buffer);
      for (std::size_t i = 0; i < frames; ++i) samples.insert(samples.end(), buffer[i].begin(), buffer[i].end());
      if (!more) break;
    }
    if (Status err = source.Err(); !err) return Fail(err.error());
    std::lock_guard lock(mu_);
    if (!open_) return Fail("audio output is closed");
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data()),
                                         static_cast<Uint32>(samples.size() * sizeof(float)));
    if (chunk == nullptr) return Fail(SDLError());
    return std::make_unique<SDLClip>(chunk, std::move(samples));
  }

  Status Play(std::unique_ptr<Clip> clip, int loops, double gain) override {
    auto* sdlClip = dynamic_cast<SDLClip*>(clip.get());
    if (sdlClip == nullptr) return Fail("clip of another output");
    std::lock_guard lock(mu_);
    if (!open_) return Fail("audio output is closed");
    reapFinished();
    Mix_VolumeChunk(sdlClip->chunk(), static_cast<int>(std::lround(std::clamp(gain, 0.0, 1.0) * MIX_MAX_VOLUME)));
    const int channel = Mix_PlayChannel(-1, sdlClip->chunk(), loops);
    if (channel < 0) return Fail(SDLError());
    playing_.push_back({channel, std::unique_ptr<SDLClip>(static_cast<SDLClip*>(clip.release()))});
    return Ok();
  }

 private:
  struct Playing {
    int channel;
    std::unique_ptr<SDLClip> clip;
  };

  // Frees the clips whose channel has ended or moved on to another clip.
  // Done here rather than in the mixer's end callback, which runs on the
  // playback thread with the device locked.
  void reapFinished() {
    std::erase_if(playing_, [](const Playing& p) {
      return Mix_Playing(p.channel) == 0 || Mix_GetChunk(p.channel) != p.clip->chunk();
    });
  }

  std::mutex mu_;
  bool open_ = false;               // guarded by mu_
  std::vector<Playing> playing_;    // guarded by mu_
};

}  // namespace

std::unique_ptr<Output> NewSDLOutput() { return std::make_unique<SDLOutput>(); }

}  // namespace qb::audio
