#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "internal/platform/audio/output.h"
#include "internal/platform/dynlib/library.h"

namespace qb::audio {
namespace {

constexpr int kChannels = 2;
// Alerts that overlap each take a mixing channel.
constexpr int kMixingChannels = 16;

// The SDL and SDL_mixer calls this output makes, loaded with the mixer at
// the first Open: SDL brings the window system's and the sound servers'
// libraries, which a run that never sounds an alert should not map.
struct MixerApi {
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_RWFromConstMem) RWFromConstMem = nullptr;
  decltype(&Mix_Init) Init = nullptr;
  decltype(&Mix_Quit) Quit = nullptr;
  decltype(&Mix_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
  decltype(&Mix_HaltChannel) HaltChannel = nullptr;
  decltype(&Mix_CloseAudio) CloseAudio = nullptr;
  decltype(&Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
  decltype(&Mix_QuickLoad_RAW) QuickLoad_RAW = nullptr;
  decltype(&Mix_FreeChunk) FreeChunk = nullptr;
  decltype(&Mix_VolumeChunk) VolumeChunk = nullptr;
  decltype(&Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
  decltype(&Mix_Playing) Playing = nullptr;
  decltype(&Mix_GetChunk) GetChunk = nullptr;

  std::string LastError() const { return GetError(); }
};

// Loaded once for the process; a failure is kept and reported by every Open.
Result<const MixerApi*> LoadMixerApi() {
  static const Result<MixerApi> loaded = []() -> Result<MixerApi> {
    auto mixer = dynlib::Library::Open({"libSDL2_mixer-2.0.so.0"});
    if (!mixer) return Fail(mixer.error());
    MixerApi api;
    Status bound = dynlib::Binder(*mixer)(api.GetError, "SDL_GetError")(api.InitSubSystem, "SDL_InitSubSystem")(
                       api.QuitSubSystem, "SDL_QuitSubSystem")(api.RWFromConstMem, "SDL_RWFromConstMem")(
                       api.Init, "Mix_Init")(api.Quit, "Mix_Quit")(api.OpenAudioDevice, "Mix_OpenAudioDevice")(
                       api.AllocateChannels, "Mix_AllocateChannels")(api.HaltChannel, "Mix_HaltChannel")(
                       api.CloseAudio, "Mix_CloseAudio")(api.LoadWAV_RW, "Mix_LoadWAV_RW")(
                       api.QuickLoad_RAW, "Mix_QuickLoad_RAW")(api.FreeChunk, "Mix_FreeChunk")(
                       api.VolumeChunk, "Mix_VolumeChunk")(api.PlayChannelTimed, "Mix_PlayChannelTimed")(
                       api.Playing, "Mix_Playing")(api.GetChunk, "Mix_GetChunk")
                       .Done();
    if (!bound) return Fail(bound.error());
    return api;
  }();
  if (!loaded) return Fail(loaded.error());
  return &*loaded;
}

class SDLClip final : public Clip {
 public:
  // `samples` holds the sound when the clip was rendered here rather than
  // decoded by the mixer, which then owns the memory.
  SDLClip(const MixerApi& api, Mix_Chunk* chunk, std::vector<float> samples)
      : api_(api), chunk_(chunk), samples_(std::move(samples)) {}
  ~SDLClip() override { api_.FreeChunk(chunk_); }
  SDLClip(const SDLClip&) = delete;
  SDLClip& operator=(const SDLClip&) = delete;

  Mix_Chunk* chunk() const { return chunk_; }

 private:
  const MixerApi& api_;
  Mix_Chunk* chunk_;
  std::vector<float> samples_;
};

class SDLOutput final : public Output {
 public:
  ~SDLOutput() override { Close(); }

  Status Open(int sampleRate, int bufferFrames) override {
    std::lock_guard lock(mu_);
    if (open_) return Ok();
    auto api = LoadMixerApi();
    if (!api) return Fail(api.error());
    api_ = *api;
    if (api_->InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(api_->LastError());
    // MP3 support is loaded on demand; without it only MP3 files fail.
    api_->Init(MIX_INIT_MP3);
    if (api_->OpenAudioDevice(sampleRate, AUDIO_F32SYS, kChannels, bufferFrames, nullptr, 0) != 0) {
      std::string error = api_->LastError();
      api_->Quit();
      api_->QuitSubSystem(SDL_INIT_AUDIO);
      return Fail(std::move(error));
    }
    api_->AllocateChannels(kMixingChannels);
    open_ = true;
    return Ok();
  }

  void Close() override {
    std::lock_guard lock(mu_);
    if (!open_) return;
    api_->HaltChannel(-1);
    playing_.clear();
    api_->CloseAudio();
    api_->Quit();
    api_->QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
  }

  Result<std::unique_ptr<Clip>> Decode(std::span<const std::byte> file) override {
    std::lock_guard lock(mu_);
    if (!open_) return Fail("audio output is closed");
    SDL_RWops* rw = api_->RWFromConstMem(file.data(), static_cast<int>(file.size()));
    if (rw == nullptr) return Fail(api_->LastError());
    Mix_Chunk* chunk = api_->LoadWAV_RW(rw, 1);
    if (chunk == nullptr) return Fail(api_->LastError());
    return std::make_unique<SDLClip>(*api_, chunk, std::vector<float>());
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
    Mix_Chunk* chunk = api_->QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data()),
                                           static_cast<Uint32>(samples.size() * sizeof(float)));
    if (chunk == nullptr) return Fail(api_->LastError());
    return std::make_unique<SDLClip>(*api_, chunk, std::move(samples));
  }

  Status Play(std::unique_ptr<Clip> clip, int loops, double gain) override {
    auto* sdlClip = dynamic_cast<SDLClip*>(clip.get());
    if (sdlClip == nullptr) return Fail("clip of another output");
    std::lock_guard lock(mu_);
    if (!open_) return Fail("audio output is closed");
    reapFinished();
    api_->VolumeChunk(sdlClip->chunk(), static_cast<int>(std::lround(std::clamp(gain, 0.0, 1.0) * MIX_MAX_VOLUME)));
    const int channel = api_->PlayChannelTimed(-1, sdlClip->chunk(), loops, -1);
    if (channel < 0) return Fail(api_->LastError());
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
    std::erase_if(playing_, [this](const Playing& p) {
      return api_->Playing(p.channel) == 0 || api_->GetChunk(p.channel) != p.clip->chunk();
    });
  }

  std::mutex mu_;
  const MixerApi* api_ = nullptr;   // guarded by mu_; set at the first Open that loaded it
  bool open_ = false;               // guarded by mu_
  std::vector<Playing> playing_;    // guarded by mu_
};

}  // namespace

std::unique_ptr<Output> NewSDLOutput() { return std::make_unique<SDLOutput>(); }

}  // namespace qb::audio
