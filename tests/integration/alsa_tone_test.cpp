// The real tone generator through alsa-lib, into a capture file instead of a sound card.
#include "devices/alsa_tone.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quire::devices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the generator asks for; the null device behind the capture grants it as is.
constexpr unsigned kRate = 48000;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quire-alsa-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Points alsa-lib at one configuration file. alsa-lib caches the configuration it parsed, so the
// cache is dropped on the way in and out.
class ScopedAlsaConfig {
 public:
  explicit ScopedAlsaConfig(const fs::path& config) : env_("ALSA_CONFIG_PATH", config.string()) {
    snd_config_update_free_global();
  }
  ~ScopedAlsaConfig() { snd_config_update_free_global(); }
  ScopedAlsaConfig(const ScopedAlsaConfig&) = delete;
  ScopedAlsaConfig& operator=(const ScopedAlsaConfig&) = delete;

 private:
  ScopedEnv env_;
};

// Sends file descriptor 2 into a file for one scope.
class StderrCapture {
 public:
  explicit StderrCapture(fs::path file) : file_(std::move(file)) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() { restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts stderr back and returns what was written to it meanwhile.
  std::string finish() {
    restore();
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  fs::path file_;
  int saved_ = -1;
};

void writeFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::int16_t> readSamples(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto lo = static_cast<unsigned char>(bytes[2 * i]);
    const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8U)));
  }
  return samples;
}

double capturedMs(const fs::path& path) {
  std::error_code error;
  const auto frames = fs::file_size(path, error) / 2;  // 16-bit mono
  return error ? 0.0 : static_cast<double>(frames) * 1000.0 / kRate;
}

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A stretch of capture windows that agree on what they hold.
struct Stretch {
  unsigned hz;  // 0: silence; kMixed: no single frequency
  std::size_t windows;
  std::size_t crossings;
};
constexpr unsigned kMixed = ~0U;
constexpr std::size_t kWindow = kRate / 200;  // 5 ms
constexpr double kWindowMs = 5.0;

double stretchMs(const Stretch& s) {
  return static_cast<double>(s.windows) * kWindowMs;
}
double stretchHz(const Stretch& s) {
  return static_cast<double>(s.crossings) / 2.0 / (stretchMs(s) / 1000.0);
}

void join(std::vector<Stretch>& into, const Stretch& s) {
  if (!into.empty() && into.back().hz == s.hz) {
    into.back().windows += s.windows;
    into.back().crossings += s.crossings;
  } else {
    into.push_back(s);
  }
}

// Cuts the capture into 5 ms windows, names each by the expected frequency its zero crossings
// match, and joins neighbours with the same name. The tone itself never touches zero, so a
// window holding both zeros and sound is where a tone starts or stops; such a lone window, or
// one straddling a frequency change, matches nothing and is dropped.
std::vector<Stretch> stretches(std::span<const std::int16_t> samples,
                               std::span<const unsigned> expected) {
  std::vector<Stretch> windows;
  for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
    std::size_t crossings = 0;
    std::size_t zeros = 0;
    for (std::size_t i = start; i < start + kWindow; ++i) {
      zeros += samples[i] == 0 ? 1U : 0U;
      // Each crossing belongs to the window of the sample after it.
      if (i > 0 &&
          ((samples[i - 1] < 0 && samples[i] > 0) || (samples[i - 1] > 0 && samples[i] < 0))) {
        ++crossings;
      }
    }
    unsigned hz = zeros == kWindow ? 0U : kMixed;
    const double measured = static_cast<double>(crossings) / 2.0 / (kWindowMs / 1000.0);
    for (const unsigned candidate : expected) {
      if (zeros == 0 && measured > candidate * 0.8 && measured < candidate * 1.2) hz = candidate;
    }
    join(windows, {hz, 1, crossings});
  }
  std::vector<Stretch> joined;
  for (const Stretch& s : windows) {
    if (s.hz != kMixed || s.windows > 1) join(joined, s);
  }
  return joined;
}

std::string describe(std::span<const Stretch> found) {
  std::ostringstream text;
  for (const Stretch& s : found) {
    text << (s.hz == kMixed ? std::string("mixed") : std::to_string(s.hz) + " Hz") << " for "
         << stretchMs(s) << " ms (" << stretchHz(s) << " Hz measured); ";
  }
  return text.str();
}

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

class AlsaCaptureTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path capture = dir.path() / "tone.raw";
  ScopedEnv captureEnv{"TONE_CAPTURE", capture.string()};
  ScopedAlsaConfig config{fs::path(QUIRE_SOURCE_DIR) / "tests/integration/alsa-capture.conf"};
};

TEST_F(AlsaCaptureTest, ChimeStepsArriveInOrderAtTheirLengthsAndThenSilence) {
  constexpr unsigned kChime[] = {1000, 2000, 4000};
  // What the steps really lasted: on a loaded machine the sleeps run long, and the capture
  // should follow the calls, not the intentions.
  std::vector<double> stepMs;
  const auto born = Clock::now();
  {
    devices::AlsaTone tone;
    EXPECT_FALSE(tone.audible()) << "the device is opened for the first tone, not before";
    ASSERT_TRUE(tone.ready());
    const double cpuBefore = processCpuMs();
    const auto first = Clock::now();
    auto stepStart = first;
    for (const unsigned hz : kChime) {
      tone.toneOn(hz);
      std::this_thread::sleep_for(80ms);
      const auto t = Clock::now();
      stepMs.push_back(msBetween(stepStart, t));
      stepStart = t;
    }
    tone.toneOff();
    // Playing is cheap too: a thread that spins between periods would take a whole core.
    EXPECT_LT(processCpuMs() - cpuBefore, msBetween(first, Clock::now()) * 0.2);
    // Some silence after the tone, well short of the thread going idle. A starved thread lags
    // behind the clock, so wait for the file rather than for a fixed time; the file device keeps
    // about a buffer back.
    const double wantedMs = msBetween(first, Clock::now()) + 40.0;
    const auto giveUp = Clock::now() + 1s;
    while (capturedMs(capture) < wantedMs && Clock::now() < giveUp) {
      std::this_thread::sleep_for(5ms);
    }
  }
  const double livedMs = msBetween(born, Clock::now());

  const std::vector<std::int16_t> samples = readSamples(capture);
  // The null device never blocks: only pacing to the clock keeps the thread from running ahead.
  EXPECT_LE(capturedMs(capture), livedMs + 5.0);

  std::vector<Stretch> found = stretches(samples, kChime);
  SCOPED_TRACE(describe(found));
  ASSERT_FALSE(found.empty());
  ASSERT_EQ(found.back().hz, 0U) << "no silence after toneOff";
  found.pop_back();
  if (!found.empty() && found.front().hz == 0) found.erase(found.begin());

  ASSERT_EQ(found.size(), std::size(kChime));
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(kChime[i]);
    EXPECT_EQ(found[i].hz, kChime[i]);
    EXPECT_NEAR(stretchHz(found[i]), kChime[i], kChime[i] * 0.1);
    // Window edges cost up to 5 ms at each end.
    EXPECT_NEAR(stretchMs(found[i]), stepMs[i], 12.0);
  }
}

TEST_F(AlsaCaptureTest, IdleCostsNoNoticeableCpuAndWakesForTheNextTone) {
  double secondMs = 0;
  {
    devices::AlsaTone tone;
    ASSERT_TRUE(tone.ready());
    tone.toneOn(1000);
    std::this_thread::sleep_for(20ms);
    tone.toneOff();
    // The thread may go on writing silence for a short while after a tone.
    std::this_thread::sleep_for(400ms);
    const double cpuBefore = processCpuMs();
    const auto start = Clock::now();
    std::this_thread::sleep_for(300ms);
    const double cpuMs = processCpuMs() - cpuBefore;
    const double wallMs = msBetween(start, Clock::now());
    EXPECT_LT(cpuMs, wallMs * 0.01);

    const double before = capturedMs(capture);
    const auto on = Clock::now();
    tone.toneOn(2000);
    std::this_thread::sleep_for(40ms);
    tone.toneOff();
    secondMs = msBetween(on, Clock::now());
    const auto giveUp = Clock::now() + 1s;
    while (capturedMs(capture) < before + secondMs + 40.0 && Clock::now() < giveUp) {
      std::this_thread::sleep_for(5ms);
    }
  }
  constexpr unsigned kTones[] = {1000, 2000};
  const std::vector<Stretch> found = stretches(readSamples(capture), kTones);
  SCOPED_TRACE(describe(found));
  std::vector<Stretch> sounds;
  std::copy_if(found.begin(), found.end(), std::back_inserter(sounds),
               [](const Stretch& s) { return s.hz != 0; });
  ASSERT_EQ(sounds.size(), 2U);
  EXPECT_EQ(sounds[0].hz, 1000U);
  EXPECT_EQ(sounds[1].hz, 2000U);
  EXPECT_NEAR(stretchMs(sounds[1]), secondMs, 12.0);
}

struct QuietCase {
  const char* name;
  const char* config;  // "@DIR@" stands for the test's folder
  bool audible;
};

class AlsaQuietTest : public ::testing::TestWithParam<QuietCase> {};

// alsa-lib writes its complaints straight to stderr, which is the reader's screen.
TEST_P(AlsaQuietTest, NothingReachesStderr) {
  const QuietCase& c = GetParam();
  const TempDir dir;
  std::string text = c.config;
  if (const auto at = text.find("@DIR@"); at != std::string::npos) {
    text.replace(at, 5, dir.path().string());
  }
  const fs::path configPath = dir.path() / "asound.conf";
  writeFile(configPath, text);
  const ScopedAlsaConfig config(configPath);

  StderrCapture err(dir.path() / "stderr.txt");
  const auto start = Clock::now();
  bool audible = false;
  {
    devices::AlsaTone tone;
    audible = tone.ready();
    tone.toneOn(1000);
    std::this_thread::sleep_for(20ms);
    tone.toneOn(5);
    tone.toneOn(0);
    tone.toneOff();
    tone.toneOff();
  }
  const auto took = Clock::now() - start;
  const std::string printed = err.finish();

  EXPECT_EQ(audible, c.audible);
  EXPECT_EQ(printed, "");
  EXPECT_LT(took, 500ms);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, AlsaQuietTest,
    ::testing::Values(QuietCase{"EmptyConfiguration", "", false},
                      QuietCase{"MissingCard", "pcm.!default { type hw card 9 }", false},
                      QuietCase{"UnknownPlugin", "pcm.!default { type no_such_plugin }", false},
                      // Opens, but every write fails.
                      QuietCase{"CaptureFolderMissing",
                                "pcm.!default { type file slave.pcm { type null } "
                                "file \"@DIR@/missing/tone.raw\" format \"raw\" }",
                                true}),
    [](const ::testing::TestParamInfo<QuietCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quire::devices

namespace quire::devices {
namespace {

// A machine without sound: the failed open is remembered, so the cues after it cost nothing,
// and the device is looked for again only once the retry time has passed.
TEST(AlsaRetryTest, AFailedOpenIsRememberedUntilTheRetryTime) {
  const TempDir dir;
  const fs::path missing = dir.path() / "missing.conf";
  writeFile(missing, "pcm.!default { type hw card 9 }");
  const ScopedEnv captureEnv("TONE_CAPTURE", (dir.path() / "tone.raw").string());
  constexpr auto retryAfter = 500ms;
  devices::AlsaTone tone(retryAfter);
  {
    const ScopedAlsaConfig none(missing);
    EXPECT_FALSE(tone.ready());
  }
  const ScopedAlsaConfig capture(fs::path(QUIRE_SOURCE_DIR) /
                                 "tests/integration/alsa-capture.conf");
  const auto start = Clock::now();
  int heard = 0;
  for (int i = 0; i < 1000; ++i) heard += tone.ready() ? 1 : 0;
  tone.toneOn(1000);
  tone.toneOff();
  EXPECT_EQ(heard, 0) << "the device was looked for again before its time";
  EXPECT_FALSE(tone.audible());
  EXPECT_LT(Clock::now() - start, 50ms);
  std::this_thread::sleep_for(retryAfter + 100ms);
  EXPECT_TRUE(tone.ready()) << "the device that came meanwhile was not found";
}

}  // namespace
}  // namespace quire::devices
