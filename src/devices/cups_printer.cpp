#include "devices/cups_printer.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "base/cp437.h"
#include "base/shared_library.h"

namespace quire::devices {

// libcups's entry points, bound at load time. Its headers give the types only: nothing links it,
// so a start that prints nothing never maps it and the thirty-odd libraries it pulls in.
class CupsLibrary {
 public:
  explicit CupsLibrary(const std::string& name) : library_(name) {
    loaded_ = library_.bind({
        {"cupsServer", cupsServer},
        {"ippPort", ippPort},
        {"cupsEncryption", cupsEncryption},
        {"httpConnect2", httpConnect2},
        {"httpClose", httpClose},
        {"httpGetFd", httpGetFd},
        {"httpSetTimeout", httpSetTimeout},
        {"cupsGetNamedDest", cupsGetNamedDest},
        {"cupsFreeDests", cupsFreeDests},
        {"cupsGetOption", cupsGetOption},
        {"cupsCreateJob", cupsCreateJob},
        {"cupsStartDocument", cupsStartDocument},
        {"cupsWriteRequestData", cupsWriteRequestData},
        {"cupsFinishDocument", cupsFinishDocument},
        {"cupsCancelJob2", cupsCancelJob2},
    });
  }
  CupsLibrary(const CupsLibrary&) = delete;
  CupsLibrary& operator=(const CupsLibrary&) = delete;

  // The library was found and has every entry point below.
  [[nodiscard]] bool loaded() const { return loaded_; }

  decltype(::cupsServer)* cupsServer = nullptr;
  decltype(::ippPort)* ippPort = nullptr;
  decltype(::cupsEncryption)* cupsEncryption = nullptr;
  decltype(::httpConnect2)* httpConnect2 = nullptr;
  decltype(::httpClose)* httpClose = nullptr;
  decltype(::httpGetFd)* httpGetFd = nullptr;
  decltype(::httpSetTimeout)* httpSetTimeout = nullptr;
  decltype(::cupsGetNamedDest)* cupsGetNamedDest = nullptr;
  decltype(::cupsFreeDests)* cupsFreeDests = nullptr;
  decltype(::cupsGetOption)* cupsGetOption = nullptr;
  decltype(::cupsCreateJob)* cupsCreateJob = nullptr;
  decltype(::cupsStartDocument)* cupsStartDocument = nullptr;
  decltype(::cupsWriteRequestData)* cupsWriteRequestData = nullptr;
  decltype(::cupsFinishDocument)* cupsFinishDocument = nullptr;
  decltype(::cupsCancelJob2)* cupsCancelJob2 = nullptr;

 private:
  base::SharedLibrary library_;
  bool loaded_ = false;
};

namespace {

using Clock = std::chrono::steady_clock;

struct HttpClose {
  const CupsLibrary* cups;
  void operator()(http_t* http) const { cups->httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct DestFree {
  const CupsLibrary* cups;
  void operator()(cups_dest_t* dest) const { cups->cupsFreeDests(1, dest); }
};
using Destination = std::unique_ptr<cups_dest_t, DestFree>;

constexpr std::uint8_t NOT_READY_UNREACHABLE = PRINTER_IO_ERROR;
constexpr std::uint8_t READY = PRINTER_NOT_BUSY | PRINTER_SELECTED;

// Shuts the connection's socket at the deadline, which ends at once whatever wait libcups is in:
// some of its waits are fixed at a second and ask no timeout callback.
class Watchdog {
 public:
  Watchdog(int fd, Clock::time_point deadline)
      : thread_([this, fd, deadline](const std::stop_token& stop) {
          std::unique_lock lock(mutex_);
          wake_.wait_until(lock, stop, deadline, [] { return false; });
          if (!stop.stop_requested()) ::shutdown(fd, SHUT_RDWR);
        }) {}

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last, so that it is stopped and joined before the rest goes
};

// A job's wait that runs out ends the operation: the job fails instead of hanging the viewer.
int giveUp(http_t* /*http*/, void* /*unused*/) {
  return 0;
}

// A connection to the server libcups would use (CUPS_SERVER, client.conf, the local socket).
Connection connect(const CupsLibrary& cups, std::chrono::milliseconds within) {
  const auto ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(within.count(), 1));
  return {cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                            cups.cupsEncryption(), 1, ms, nullptr),
          HttpClose{&cups}};
}

// A job's waits are bounded by the stall, after which the operation fails.
void bound(const CupsLibrary& cups, http_t* http, std::chrono::milliseconds stall) {
  cups.httpSetTimeout(http, static_cast<double>(stall.count()) / 1000.0, giveUp, nullptr);
}

bool reasonIs(std::string_view keyword, std::string_view base) {
  if (!keyword.starts_with(base)) return false;
  const std::string_view rest = keyword.substr(base.size());
  return rest.empty() || rest == "-error" || rest == "-warning" || rest == "-report";
}

void appendUtf8(std::string& out, char32_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    // Code page 437 reaches no further than the Basic Multilingual Plane.
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

class CupsJob final : public PrintJob {
 public:
  CupsJob(const CupsLibrary& cups, Connection http, std::string queue, int id,
          std::chrono::milliseconds stall)
      : cups_(cups), http_(std::move(http)), queue_(std::move(queue)), id_(id), stall_(stall) {}
  ~CupsJob() override {
    if (!finished_) cancel();
  }
  CupsJob(const CupsJob&) = delete;
  CupsJob& operator=(const CupsJob&) = delete;

  bool writeLine(std::span<const std::uint8_t> line) override {
    if (!http_) return false;
    text_.clear();
    for (const std::uint8_t c : line) appendUtf8(text_, base::cp437ToUnicode(c));
    text_ += "\r\n";
    if (cups_.cupsWriteRequestData(http_.get(), text_.data(), text_.size()) !=
        HTTP_STATUS_CONTINUE) {
      http_.reset();
      return false;
    }
    return true;
  }

  bool finish() override {
    if (!http_) return false;
    const ipp_status_t result = cups_.cupsFinishDocument(http_.get(), queue_.c_str());
    if (result > IPP_STATUS_OK_CONFLICTING) {
      http_.reset();
      return false;
    }
    finished_ = true;
    return true;
  }

 private:
  // The document's request may be cut off in the middle, so the cancellation goes over a
  // connection of its own.
  void cancel() {
    http_.reset();
    const Connection fresh = connect(cups_, stall_);
    if (!fresh) return;
    bound(cups_, fresh.get(), stall_);
    (void)cups_.cupsCancelJob2(fresh.get(), queue_.c_str(), id_, 0);
  }

  const CupsLibrary& cups_;
  Connection http_;
  std::string queue_;
  int id_;
  std::chrono::milliseconds stall_;
  std::string text_;
  bool finished_ = false;
};

}  // namespace

std::uint8_t queueStatus(int printerState, bool accepting, std::string_view reasons) {
  // Reasons that keep a queue from printing now, when given bare, as a report or as an error.
  static constexpr std::array<std::string_view, 9> HALTING = {
      "offline",   "paused",     "moving-to-paused", "shutdown",  "media-jam",
      "door-open", "cover-open", "interlock-open",   "timed-out",
  };
  bool halted = printerState == IPP_PSTATE_STOPPED || !accepting;
  bool noPaper = false;
  while (!reasons.empty()) {
    const std::size_t comma = reasons.find(',');
    const std::string_view keyword = reasons.substr(0, comma);
    reasons = comma == std::string_view::npos ? std::string_view{} : reasons.substr(comma + 1);
    if (keyword.empty() || keyword == "none") continue;
    if (reasonIs(keyword, "media-empty") || reasonIs(keyword, "media-needed")) {
      noPaper = true;
      continue;
    }
    if (keyword.ends_with("-warning")) continue;
    if (keyword.ends_with("-error")) halted = true;
    for (const std::string_view base : HALTING) halted = halted || reasonIs(keyword, base);
  }
  std::uint8_t status = halted ? PRINTER_NOT_BUSY : READY;  // halted: off line
  if (noPaper) status |= PRINTER_OUT_OF_PAPER;
  return status;
}

CupsPrinter::CupsPrinter(CupsOptions options) : options_(std::move(options)) {}

CupsPrinter::~CupsPrinter() = default;

const CupsLibrary* CupsPrinter::library() {
  // A library that is missing now is looked for again next time: that costs little, and one
  // installed meanwhile is then used.
  if (!library_) {
    auto loaded = std::make_unique<CupsLibrary>(options_.library);
    if (loaded->loaded()) library_ = std::move(loaded);
  }
  return library_.get();
}

std::uint8_t CupsPrinter::status(std::uint8_t printer) {
  if (printer != 0) return NOT_READY_UNREACHABLE;  // only LPT1 is there
  const CupsLibrary* cups = library();
  if (cups == nullptr) return NOT_READY_UNREACHABLE;
  const Clock::time_point deadline = Clock::now() + options_.answerWithin;
  const Connection http = connect(*cups, options_.answerWithin);
  if (!http) return NOT_READY_UNREACHABLE;
  const Watchdog watchdog(cups->httpGetFd(http.get()), deadline);
  const Destination dest(cups->cupsGetNamedDest(http.get(), nullptr, nullptr), DestFree{cups});
  if (!dest) return NOT_READY_UNREACHABLE;
  const auto option = [&](const char* name) -> std::string_view {
    const char* value = cups->cupsGetOption(name, dest->num_options, dest->options);
    return value != nullptr ? value : "";
  };
  const std::string_view state = option("printer-state");
  int printerState = IPP_PSTATE_IDLE;
  (void)std::from_chars(state.data(), state.data() + state.size(), printerState);
  return queueStatus(printerState, option("printer-is-accepting-jobs") != "false",
                     option("printer-state-reasons"));
}

std::unique_ptr<PrintJob> CupsPrinter::startJob() {
  const CupsLibrary* cups = library();
  if (cups == nullptr) return nullptr;
  const std::chrono::milliseconds stall = options_.jobStall;
  Connection http = connect(*cups, stall);
  if (!http) return nullptr;
  bound(*cups, http.get(), stall);
  const Destination dest(cups->cupsGetNamedDest(http.get(), nullptr, nullptr), DestFree{cups});
  if (!dest) return nullptr;
  const std::string queue = dest->name;
  const int id = cups->cupsCreateJob(http.get(), queue.c_str(), "quire", 0, nullptr);
  if (id <= 0) return nullptr;
  http_t* connection = http.get();
  auto job = std::make_unique<CupsJob>(*cups, std::move(http), queue, id, stall);
  // The last document of the job, so that it prints as soon as it is finished.
  if (cups->cupsStartDocument(connection, queue.c_str(), id, "chapter", CUPS_FORMAT_TEXT, 1) !=
      HTTP_STATUS_CONTINUE) {
    return nullptr;  // the job cancels itself
  }
  return job;
}

}  // namespace quire::devices
