#include "devices/alsa_tone.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "base/shared_library.h"
#include "base/worker_thread.h"

namespace quire::devices {
namespace {

constexpr unsigned kWantedRate = 48000;
// Short periods let a frequency change reach the speaker within a couple of milliseconds.
constexpr unsigned kWantedBufferUs = 10000;
constexpr unsigned kWantedPeriodUs = 2000;
// A full-scale square wave is harsh; a quarter of it is plenty for a beep.
constexpr std::int16_t kAmplitude = 8000;
using Ns = std::int64_t;
constexpr Ns kNsPerSecond = 1'000'000'000;
// After this much silence the device is stopped and the thread sleeps until the next tone.
constexpr Ns kIdleAfterNs = 300'000'000;
// How far the thread may fall behind the clock and still make up the lost periods.
constexpr Ns kMaxLagNs = 250'000'000;

// alsa-lib's entry points, bound when the first tone is asked for: a reader who never hears a cue
// never maps the library or reads its configuration.
class AlsaLibrary {
 public:
  AlsaLibrary() : library_("libasound.so.2") {
    loaded_ = library_.bind({
        {"snd_lib_error_set_handler", snd_lib_error_set_handler},
        {"snd_pcm_close", snd_pcm_close},
        {"snd_pcm_delay", snd_pcm_delay},
        {"snd_pcm_drop", snd_pcm_drop},
        {"snd_pcm_hw_params", snd_pcm_hw_params},
        {"snd_pcm_hw_params_any", snd_pcm_hw_params_any},
        {"snd_pcm_hw_params_free", snd_pcm_hw_params_free},
        {"snd_pcm_hw_params_get_buffer_size", snd_pcm_hw_params_get_buffer_size},
        {"snd_pcm_hw_params_get_period_size", snd_pcm_hw_params_get_period_size},
        {"snd_pcm_hw_params_malloc", snd_pcm_hw_params_malloc},
        {"snd_pcm_hw_params_set_access", snd_pcm_hw_params_set_access},
        {"snd_pcm_hw_params_set_buffer_time_near", snd_pcm_hw_params_set_buffer_time_near},
        {"snd_pcm_hw_params_set_channels_near", snd_pcm_hw_params_set_channels_near},
        {"snd_pcm_hw_params_set_format", snd_pcm_hw_params_set_format},
        {"snd_pcm_hw_params_set_period_time_near", snd_pcm_hw_params_set_period_time_near},
        {"snd_pcm_hw_params_set_rate_near", snd_pcm_hw_params_set_rate_near},
        {"snd_pcm_nonblock", snd_pcm_nonblock},
        {"snd_pcm_open", snd_pcm_open},
        {"snd_pcm_prepare", snd_pcm_prepare},
        {"snd_pcm_recover", snd_pcm_recover},
        {"snd_pcm_sw_params", snd_pcm_sw_params},
        {"snd_pcm_sw_params_current", snd_pcm_sw_params_current},
        {"snd_pcm_sw_params_free", snd_pcm_sw_params_free},
        {"snd_pcm_sw_params_malloc", snd_pcm_sw_params_malloc},
        {"snd_pcm_sw_params_set_avail_min", snd_pcm_sw_params_set_avail_min},
        {"snd_pcm_sw_params_set_start_threshold", snd_pcm_sw_params_set_start_threshold},
        {"snd_pcm_writei", snd_pcm_writei},
    });
  }
  AlsaLibrary(const AlsaLibrary&) = delete;
  AlsaLibrary& operator=(const AlsaLibrary&) = delete;

  [[nodiscard]] bool loaded() const { return loaded_; }

  decltype(::snd_lib_error_set_handler)* snd_lib_error_set_handler = nullptr;
  decltype(::snd_pcm_close)* snd_pcm_close = nullptr;
  decltype(::snd_pcm_delay)* snd_pcm_delay = nullptr;
  decltype(::snd_pcm_drop)* snd_pcm_drop = nullptr;
  decltype(::snd_pcm_hw_params)* snd_pcm_hw_params = nullptr;
  decltype(::snd_pcm_hw_params_any)* snd_pcm_hw_params_any = nullptr;
  decltype(::snd_pcm_hw_params_free)* snd_pcm_hw_params_free = nullptr;
  decltype(::snd_pcm_hw_params_get_buffer_size)* snd_pcm_hw_params_get_buffer_size = nullptr;
  decltype(::snd_pcm_hw_params_get_period_size)* snd_pcm_hw_params_get_period_size = nullptr;
  decltype(::snd_pcm_hw_params_malloc)* snd_pcm_hw_params_malloc = nullptr;
  decltype(::snd_pcm_hw_params_set_access)* snd_pcm_hw_params_set_access = nullptr;
  decltype(::snd_pcm_hw_params_set_buffer_time_near)* snd_pcm_hw_params_set_buffer_time_near =
      nullptr;
  decltype(::snd_pcm_hw_params_set_channels_near)* snd_pcm_hw_params_set_channels_near = nullptr;
  decltype(::snd_pcm_hw_params_set_format)* snd_pcm_hw_params_set_format = nullptr;
  decltype(::snd_pcm_hw_params_set_period_time_near)* snd_pcm_hw_params_set_period_time_near =
      nullptr;
  decltype(::snd_pcm_hw_params_set_rate_near)* snd_pcm_hw_params_set_rate_near = nullptr;
  decltype(::snd_pcm_nonblock)* snd_pcm_nonblock = nullptr;
  decltype(::snd_pcm_open)* snd_pcm_open = nullptr;
  decltype(::snd_pcm_prepare)* snd_pcm_prepare = nullptr;
  decltype(::snd_pcm_recover)* snd_pcm_recover = nullptr;
  decltype(::snd_pcm_sw_params)* snd_pcm_sw_params = nullptr;
  decltype(::snd_pcm_sw_params_current)* snd_pcm_sw_params_current = nullptr;
  decltype(::snd_pcm_sw_params_free)* snd_pcm_sw_params_free = nullptr;
  decltype(::snd_pcm_sw_params_malloc)* snd_pcm_sw_params_malloc = nullptr;
  decltype(::snd_pcm_sw_params_set_avail_min)* snd_pcm_sw_params_set_avail_min = nullptr;
  decltype(::snd_pcm_sw_params_set_start_threshold)* snd_pcm_sw_params_set_start_threshold =
      nullptr;
  decltype(::snd_pcm_writei)* snd_pcm_writei = nullptr;

 private:
  base::SharedLibrary library_;
  bool loaded_ = false;
};

// alsa-lib reports its errors on stderr, which is the user's screen.
void quietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
               const char* /*fmt*/, ...) {}

struct PcmClose {
  const AlsaLibrary* alsa;
  void operator()(snd_pcm_t* pcm) const { alsa->snd_pcm_close(pcm); }
};
struct HwParamsFree {
  const AlsaLibrary* alsa;
  void operator()(snd_pcm_hw_params_t* params) const { alsa->snd_pcm_hw_params_free(params); }
};
struct SwParamsFree {
  const AlsaLibrary* alsa;
  void operator()(snd_pcm_sw_params_t* params) const { alsa->snd_pcm_sw_params_free(params); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmClose>;

struct Format {
  unsigned rate = kWantedRate;
  unsigned channels = 1;
  snd_pcm_uframes_t period = 0;
  snd_pcm_uframes_t buffer = 0;
};

std::optional<Format> configure(const AlsaLibrary& alsa, snd_pcm_t* pcm) {
  snd_pcm_hw_params_t* rawHw = nullptr;
  if (alsa.snd_pcm_hw_params_malloc(&rawHw) < 0) return std::nullopt;
  const std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree> hw(rawHw, HwParamsFree{&alsa});

  Format format;
  int dir = 0;
  if (alsa.snd_pcm_hw_params_any(pcm, hw.get()) < 0 ||
      alsa.snd_pcm_hw_params_set_access(pcm, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      alsa.snd_pcm_hw_params_set_format(pcm, hw.get(), SND_PCM_FORMAT_S16_LE) < 0 ||
      alsa.snd_pcm_hw_params_set_channels_near(pcm, hw.get(), &format.channels) < 0 ||
      alsa.snd_pcm_hw_params_set_rate_near(pcm, hw.get(), &format.rate, &dir) < 0) {
    return std::nullopt;
  }
  // Shared devices round these up; whatever they grant is read back below.
  unsigned bufferUs = kWantedBufferUs;
  unsigned periodUs = kWantedPeriodUs;
  dir = 0;
  alsa.snd_pcm_hw_params_set_buffer_time_near(pcm, hw.get(), &bufferUs, &dir);
  dir = 0;
  alsa.snd_pcm_hw_params_set_period_time_near(pcm, hw.get(), &periodUs, &dir);
  if (alsa.snd_pcm_hw_params(pcm, hw.get()) < 0) return std::nullopt;
  dir = 0;
  if (alsa.snd_pcm_hw_params_get_period_size(hw.get(), &format.period, &dir) < 0 ||
      alsa.snd_pcm_hw_params_get_buffer_size(hw.get(), &format.buffer) < 0) {
    return std::nullopt;
  }
  if (format.rate == 0 || format.channels == 0 || format.period == 0) return std::nullopt;

  snd_pcm_sw_params_t* rawSw = nullptr;
  if (alsa.snd_pcm_sw_params_malloc(&rawSw) < 0) return std::nullopt;
  const std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree> sw(rawSw, SwParamsFree{&alsa});
  // Start on the first period instead of waiting for a full buffer.
  if (alsa.snd_pcm_sw_params_current(pcm, sw.get()) < 0 ||
      alsa.snd_pcm_sw_params_set_start_threshold(pcm, sw.get(), format.period) < 0 ||
      alsa.snd_pcm_sw_params_set_avail_min(pcm, sw.get(), format.period) < 0 ||
      alsa.snd_pcm_sw_params(pcm, sw.get()) < 0) {
    return std::nullopt;
  }
  return format;
}

Ns monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return Ns{t.tv_sec} * kNsPerSecond + t.tv_nsec;
}

void sleepUntil(Ns deadline) {
  const timespec t{static_cast<time_t>(deadline / kNsPerSecond),
                   static_cast<long>(deadline % kNsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// A toneOn or toneOff, stamped with the moment it was asked for.
struct Change {
  Ns at;
  unsigned hz;
};

// A square wave whose phase carries over across periods and frequency changes, so a step in
// frequency makes no click.
class SquareWave {
 public:
  SquareWave(unsigned rate, unsigned channels) : rate_(rate), channels_(channels) {}

  // Fills `out` with the frames that begin at wall time `start`, each change taking effect at
  // the frame it falls on: a 2 ms step lasts 2 ms however the periods fall.
  void render(std::span<std::int16_t> out, Ns start, std::span<const Change> changes) {
    std::size_t next = 0;
    const std::size_t frames = out.size() / channels_;
    for (std::size_t frame = 0; frame < frames; ++frame) {
      const Ns at = start + static_cast<Ns>(frame) * kNsPerSecond / rate_;
      while (next < changes.size() && changes[next].at <= at) set(changes[next++].hz);
      std::int16_t value = 0;
      if (step_ != 0) {
        value = phase_ < 0x8000'0000U ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
        phase_ += step_;
      }
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(frame * channels_), channels_, value);
    }
    while (next < changes.size()) set(changes[next++].hz);
  }

  [[nodiscard]] bool silent() const { return step_ == 0; }

 private:
  void set(unsigned hz) {
    // Phase is a fraction of a cycle in 32-bit fixed point; wrapping is the cycle. 0 Hz gives
    // no step: silence.
    step_ = static_cast<std::uint32_t>((std::uint64_t{hz} << 32U) / rate_);
  }

  unsigned rate_;
  unsigned channels_;
  std::uint32_t phase_ = 0;
  std::uint32_t step_ = 0;
};

}  // namespace

struct AlsaTone::Impl {
  // First, so that it is there while the device closes.
  std::unique_ptr<AlsaLibrary> alsa;
  Pcm pcm{nullptr, PcmClose{nullptr}};
  Format format;
  std::mutex mutex;
  std::vector<Change> pending;  // guarded by mutex, oldest first
  unsigned lastHz = 0;          // guarded by mutex
  std::condition_variable_any wake;
  // Declared last: it stops and joins before the device closes.
  std::jthread thread;

  // Opens the default device and starts the thread; false when there is no sound to be had.
  bool open();
  void change(unsigned hz);
  void take(Ns before, std::vector<Change>& out);
  void play(const std::stop_token& stop);
  void write(std::span<const std::int16_t> samples);
  [[nodiscard]] bool queueFull();
};

void AlsaTone::Impl::change(unsigned hz) {
  {
    const std::lock_guard lock(mutex);
    // Repeats are dropped, so a sleeping thread's queue cannot grow on toneOff calls.
    if (hz == lastHz) return;
    lastHz = hz;
    // Stamped under the lock, so the queue stays in time order.
    pending.push_back({monotonicNs(), hz});
  }
  wake.notify_one();
}

void AlsaTone::Impl::take(Ns before, std::vector<Change>& out) {
  out.clear();
  const std::lock_guard lock(mutex);
  const auto end = std::find_if(pending.begin(), pending.end(),
                                [before](const Change& c) { return c.at >= before; });
  out.assign(pending.begin(), end);
  pending.erase(pending.begin(), end);
}

void AlsaTone::Impl::write(std::span<const std::int16_t> samples) {
  snd_pcm_uframes_t left = format.period;
  const std::int16_t* data = samples.data();
  bool recovered = false;
  while (left > 0) {
    const snd_pcm_sframes_t written = alsa->snd_pcm_writei(pcm.get(), data, left);
    if (written < 0) {
      // One recovery per period: a device that keeps failing (an unwritable capture file, an
      // unplugged card) must not make the thread spin.
      if (recovered || alsa->snd_pcm_recover(pcm.get(), static_cast<int>(written), 1) < 0) return;
      recovered = true;
      continue;
    }
    left -= static_cast<snd_pcm_uframes_t>(written);
    data += static_cast<std::size_t>(written) * format.channels;
  }
}

bool AlsaTone::Impl::queueFull() {
  // The thread runs on the system clock and the card on its own; if the card is the slower one
  // its queue grows, so a period is dropped rather than letting the latency creep up. After a
  // stall this also drops the periods the card can no longer play in time.
  snd_pcm_sframes_t delay = 0;
  return alsa->snd_pcm_delay(pcm.get(), &delay) == 0 &&
         delay > static_cast<snd_pcm_sframes_t>(2 * format.period);
}

void AlsaTone::Impl::play(const std::stop_token& stop) {
  SquareWave wave(format.rate, format.channels);
  std::vector<std::int16_t> samples(format.period * format.channels);
  std::vector<Change> changes;
  const auto periodNs = static_cast<Ns>(format.period) * kNsPerSecond / format.rate;
  const Ns idlePeriods = kIdleAfterNs / periodNs;
  Ns silentPeriods = 0;
  bool running = false;
  // Wall time of the next frame to render. Each period is made once its time has passed, so
  // every change inside it is known.
  Ns cursor = 0;

  while (!stop.stop_requested()) {
    if (!running) {
      std::unique_lock lock(mutex);
      if (!wake.wait(lock, stop, [this] { return !pending.empty(); })) return;
      const Ns woken = pending.front().at;
      lock.unlock();
      alsa->snd_pcm_prepare(pcm.get());
      running = true;
      silentPeriods = 0;
      // A period before the change that woke us, and at least two back, so the card gets a
      // period in hand; further back still if waking took long, so a short tone is not lost.
      const Ns now = monotonicNs();
      cursor = std::max(now - kMaxLagNs, std::min(now - 2 * periodNs, woken - periodNs));
    }

    const Ns now = monotonicNs();
    // A stall this long is not worth replaying; changes made during it take effect at once.
    if (now - cursor > kMaxLagNs) cursor = now - periodNs;
    while (cursor + periodNs <= now) {
      take(cursor + periodNs, changes);
      wave.render(samples, cursor, changes);
      cursor += periodNs;
      if (!queueFull()) write(samples);
      silentPeriods = wave.silent() && changes.empty() ? silentPeriods + 1 : 0;
    }
    if (silentPeriods >= idlePeriods) {
      alsa->snd_pcm_drop(pcm.get());
      running = false;
      continue;
    }
    // The null and file devices never block, so the wall clock sets the pace.
    sleepUntil(cursor + periodNs);
  }
}

bool AlsaTone::Impl::open() {
  if (!alsa) {
    auto loaded = std::make_unique<AlsaLibrary>();
    if (!loaded->loaded()) return false;
    alsa = std::move(loaded);
  }
  alsa->snd_lib_error_set_handler(&quietAlsa);
  snd_pcm_t* raw = nullptr;
  // Non-blocking open: a device held by someone else fails at once instead of hanging.
  if (alsa->snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return false;
  Pcm opened(raw, PcmClose{alsa.get()});
  if (alsa->snd_pcm_nonblock(opened.get(), 0) < 0) return false;
  const std::optional<Format> granted = configure(*alsa, opened.get());
  if (!granted) return false;

  pcm = std::move(opened);
  format = *granted;
  try {
    thread = base::startWorker([this](const std::stop_token& stop) { play(stop); });
  } catch (const std::system_error&) {
    pcm.reset();  // no thread, no sound
  }
  return pcm != nullptr;
}

AlsaTone::AlsaTone(std::chrono::milliseconds retryAfter)
    : impl_(std::make_unique<Impl>()), retryAfter_(retryAfter) {}

AlsaTone::~AlsaTone() = default;

bool AlsaTone::ready() {
  if (audible()) return true;
  const auto now = std::chrono::steady_clock::now();
  if (failedAt_ && now - *failedAt_ < retryAfter_) return false;
  if (impl_->open()) return true;
  failedAt_ = now;
  return false;
}

void AlsaTone::toneOn(unsigned hz) {
  // With no thread to take them, changes would only pile up.
  if (ready()) impl_->change(hz);
}

void AlsaTone::toneOff() {
  if (audible()) impl_->change(0);
}

bool AlsaTone::audible() const {
  return impl_->pcm != nullptr;
}

}  // namespace quire::devices
