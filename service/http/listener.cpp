#include "service/http/listener.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "service/http/framing.hpp"
#include "text/fill.hpp"

namespace service::http {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view HEAD_END = "\r\n\r\n";
constexpr std::string_view CANNED =
    "HTTP/1.1 {} {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n"
    "Connection: close\r\n\r\n{}";
constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::size_t READ_CHUNK = 64 * 1024;
// A refused connection is read to its end for this long, so the client sees the answer rather
// than a reset; past this many at once they are closed at once.
constexpr auto LINGER = std::chrono::milliseconds(1000);
constexpr std::size_t MOST_CLOSING = 256;
constexpr auto OUT_OF_FILES = std::chrono::milliseconds(10);
constexpr int NEXT_REQUEST_WAIT_MS = 1;
// Requests one worker serves on a connection before the loop has it again, so one busy
// client cannot keep a worker to itself.
constexpr std::size_t MOST_IN_A_ROW = 100;
// Where each descriptor sits in the loop's list for poll: the wake-up, the listening socket,
// then the connections being read.
constexpr std::size_t WAKE_SLOT = 0;
constexpr std::size_t LISTENING_SLOT = 1;
constexpr std::size_t FIRST_READING_SLOT = 2;

thread_local bool close_requested = false;

int milliseconds_until(Clock::time_point deadline, Clock::time_point now) {
  if (deadline <= now) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<int>(std::min<long long>(ms, 60'000));
}

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd one{fd, events, 0};
  for (;;) {
    const int n = ::poll(&one, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

std::string_view reason(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Service Unavailable";
  }
}

// The size of the request that starts `bytes`, when all of it is there and the loop would hand
// it on as it is.
std::optional<std::size_t> whole_size(std::string_view bytes, const Limits& limits) {
  const auto end = bytes.find(HEAD_END);
  if (end == std::string_view::npos || end + HEAD_END.size() > limits.head_limit) return {};
  const auto head_size = end + HEAD_END.size();
  const auto head = read_head(bytes.substr(0, head_size));
  // An expectation is the loop's to answer and take out.
  if (head.verdict != Framing::Verdict::ok || head.expect_size != 0 ||
      head.length > limits.body_limit)
    return {};
  if (bytes.size() - head_size < head.length) return {};
  return head_size + head.length;
}

// The path of the request line read so far, or nothing.
std::string_view path_of(std::string_view bytes) {
  const auto line = bytes.substr(0, bytes.find("\r\n"));
  const auto start = line.find(' ');
  if (start == std::string_view::npos) return {};
  const auto end = line.find(' ', start + 1);
  if (end == std::string_view::npos) return {};
  return line.substr(start + 1, end - start - 1);
}

// The socket as httplib reads and writes it: what the loop already read comes first, and no read
// waits past the request's deadline.
class Connection final : public httplib::Stream {
 public:
  Connection(int fd, std::string bytes, Clock::time_point deadline,
             std::chrono::milliseconds write_timeout)
      : fd_(fd), bytes_(std::move(bytes)), deadline_(deadline), write_timeout_(write_timeout) {}

  bool is_readable() const override {
    return at_ < bytes_.size() ||
           wait_for(fd_, POLLIN, milliseconds_until(deadline_, Clock::now()));
  }
  bool is_writable() const override {
    return wait_for(fd_, POLLOUT, static_cast<int>(write_timeout_.count()));
  }
  ssize_t read(char* ptr, size_t size) override {
    if (at_ < bytes_.size()) {
      const auto n = std::min(size, bytes_.size() - at_);
      std::copy_n(bytes_.data() + at_, n, ptr);
      at_ += n;
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      if (!is_readable()) return -1;
      const auto n = ::recv(fd_, ptr, size, 0);
      if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return n;
    }
  }
  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      if (!is_writable()) return -1;
      const auto n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return n;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

  // Bytes the loop read beyond this request: the start of the next one.
  std::string rest() && { return bytes_.substr(std::min(at_, bytes_.size())); }

 private:
  template <class Get>
  void address(Get get, std::string& ip, int& port) const {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (get(fd_, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return;
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&storage), size, host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      return;
    ip = host;
    port = std::atoi(service);
  }

  int fd_;
  std::string bytes_;
  std::size_t at_ = 0;
  Clock::time_point deadline_;
  std::chrono::milliseconds write_timeout_;
};

}  // namespace

Listener::Listener(Limits limits, LoopTexts texts, Refused refused)
    : limits_(std::move(limits)), texts_(std::move(texts)), refused_(std::move(refused)) {
  wake_fd_ = runtime::Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

Listener::~Listener() {
  halt();
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
}

void Listener::close_after_answer() {
  close_requested = true;
}

void Listener::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(wake_fd_.get(), &one, sizeof one);
}

void Listener::halt() {
  {
    std::lock_guard lock(mutex_);
    halting_ = true;
  }
  work_ready_.notify_all();
  wake();
}

void Listener::answer_and_close(Waiting&& connection, int status, const std::string& body) {
  runtime::Fd fd = std::move(connection.fd);
  if (refused_) refused_(path_of(connection.bytes), connection.since);
  const auto answer = text::fill(
      CANNED, {std::to_string(status), reason(status), std::to_string(body.size()), body});
  // A fresh socket's send buffer holds this whole; a client that filled it gets what fits.
  [[maybe_unused]] const auto sent = ::send(fd.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
  ::shutdown(fd.get(), SHUT_WR);
  // Past the bound, closed here.
  if (closing_.size() >= MOST_CLOSING) return;
  closing_.push_back({std::move(fd), Clock::now() + LINGER});
}

Listener::Intake Listener::take_in(Waiting& c, Clock::time_point now) {
  char chunk[READ_CHUNK];
  bool ended = false;
  for (;;) {
    if (c.need == 0 && c.scanned < c.bytes.size()) {
      const auto from = c.scanned > 3 ? c.scanned - 3 : 0;
      const auto end = c.bytes.find(HEAD_END, from);
      const auto looked_at = c.scanned;
      c.scanned = c.bytes.size();
      if (end == std::string::npos ? c.bytes.size() > limits_.head_limit
                                   : end + HEAD_END.size() > limits_.head_limit) {
        answer_and_close(std::move(c), 431, texts_.head_too_big);
        return Intake::gone;
      }
      // Refused at once, not at the deadline: a head ended by bare line breaks never ends here.
      if (end == std::string::npos && bare_line_break(c.bytes, looked_at)) {
        answer_and_close(std::move(c), 400, texts_.unreadable);
        return Intake::gone;
      }
      if (end != std::string::npos) {
        auto head_size = end + HEAD_END.size();
        const auto head = read_head(std::string_view(c.bytes).substr(0, head_size));
        using enum Framing::Verdict;
        if (head.verdict != ok || head.length > limits_.body_limit) {
          answer_and_close(std::move(c),
                           head.verdict == no_length    ? 411
                           : head.verdict == unreadable ? 400
                           : head.verdict == encoded    ? 415
                                                        : 413,
                           head.verdict == no_length    ? texts_.no_length
                           : head.verdict == unreadable ? texts_.unreadable
                           : head.verdict == encoded    ? texts_.encoded
                                                        : texts_.too_large);
          return Intake::gone;
        }
        if (head.expect_size != 0) {
          c.bytes.erase(head.expect_at, head.expect_size);
          head_size -= head.expect_size;
          c.scanned = c.bytes.size();
          // curl waits a second for this before it sends a large body.
          if (c.bytes.size() < head_size + head.length) [[maybe_unused]]
            const auto sent = ::send(c.fd.get(), CONTINUE.data(), CONTINUE.size(), MSG_NOSIGNAL);
        }
        c.need = head_size + head.length;
      }
    }
    if (c.need > 0 && c.bytes.size() >= c.need) break;
    // Never past this request: what follows it is the next one's, read after the answer.
    const auto room = c.need == 0 ? sizeof chunk : std::min(sizeof chunk, c.need - c.bytes.size());
    const auto n = ::recv(c.fd.get(), chunk, room, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      ended = true;
      break;
    }
    if (c.idle) {
      c.idle = false;
      c.deadline = now + limits_.read_deadline;
      c.since = now;
    }
    c.bytes.append(chunk, static_cast<std::size_t>(n));
  }
  if (c.need > 0 && c.bytes.size() >= c.need) return Intake::whole;
  if (ended) {
    c.fd.reset();
    return Intake::gone;
  }
  return Intake::reading;
}

void Listener::serve() {
  const int listening = svr_sock_;
  start(listening);
  std::vector<pollfd> polled;
  for (;;) {
    const auto queued = take_back_returned();
    if (!queued) break;
    if (!wait_for_events(listening, polled)) break;
    const auto now = Clock::now();
    if (polled[WAKE_SLOT].revents != 0) clear_wake();
    auto whole = read_connections(polled, now);
    linger(now);
    const auto waiting = whole.empty() ? *queued : hand_to_workers(std::move(whole));
    if (polled[LISTENING_SLOT].revents != 0) accept_all(listening, waiting, now);
  }
  stop_serving();
}

void Listener::start(int listening) {
  // httplib listens with a backlog of 5; the system's own bound is what a burst needs.
  ::listen(listening, SOMAXCONN);
  // Accepted until none is left, so the socket must not block.
  ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) | O_NONBLOCK);
  for (std::size_t i = 0; i < std::max<std::size_t>(1, limits_.threads); ++i)
    workers_.emplace_back([this] { work(); });
}

std::optional<std::size_t> Listener::take_back_returned() {
  std::lock_guard lock(mutex_);
  if (halting_) return {};
  for (auto& back : returned_) reading_.push_back(std::move(back));
  returned_.clear();
  return ready_.size();
}

bool Listener::wait_for_events(int listening, std::vector<pollfd>& polled) {
  const auto now = Clock::now();
  polled.clear();
  polled.push_back({wake_fd_.get(), POLLIN, 0});
  polled.push_back({listening, POLLIN, 0});
  auto soonest = Clock::time_point::max();
  for (const auto& c : reading_) {
    polled.push_back({c.fd.get(), POLLIN, 0});
    // One that came back holding its next request is looked at without waiting.
    soonest = std::min(soonest, c.idle && !c.bytes.empty() ? now : c.deadline);
  }
  for (const auto& c : closing_) {
    polled.push_back({c.fd.get(), POLLIN, 0});
    soonest = std::min(soonest, c.deadline);
  }
  const int timeout = soonest == Clock::time_point::max() ? -1 : milliseconds_until(soonest, now);
  return ::poll(polled.data(), polled.size(), timeout) >= 0 || errno == EINTR;
}

void Listener::clear_wake() {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto n = ::read(wake_fd_.get(), &count, sizeof count);
}

std::vector<Listener::Waiting> Listener::read_connections(const std::vector<pollfd>& polled,
                                                          Clock::time_point now) {
  std::vector<Waiting> still;
  std::vector<Waiting> whole;
  for (std::size_t i = 0; i < reading_.size(); ++i) {
    auto& c = reading_[i];
    // A kept connection may come back holding the start of its next request.
    const bool carried = c.idle && !c.bytes.empty();
    if (carried) {
      c.idle = false;
      c.deadline = now + limits_.read_deadline;
      c.since = now;
    }
    if (polled[FIRST_READING_SLOT + i].revents != 0 || carried) {
      const auto intake = take_in(c, now);
      if (intake == Intake::gone) continue;
      if (intake == Intake::whole) {
        whole.push_back(std::move(c));
        continue;
      }
    }
    if (c.deadline <= now) {
      if (c.idle)
        c.fd.reset();
      else
        answer_and_close(std::move(c), 408, texts_.too_slow);
      continue;
    }
    still.push_back(std::move(c));
  }
  reading_ = std::move(still);
  return whole;
}

void Listener::linger(Clock::time_point now) {
  std::vector<Closing> lingering;
  for (auto& c : closing_) {
    char drain[4096];
    ssize_t n = 0;
    while ((n = ::recv(c.fd.get(), drain, sizeof drain, 0)) > 0 || (n < 0 && errno == EINTR)) {
    }
    const bool waiting_for_more = n < 0 && errno == EAGAIN;
    if (waiting_for_more && c.deadline > now)
      lingering.push_back(std::move(c));
    else
      c.fd.reset();
  }
  closing_ = std::move(lingering);
}

std::size_t Listener::hand_to_workers(std::vector<Waiting> whole) {
  std::size_t queued = 0;
  {
    std::lock_guard lock(mutex_);
    for (auto& c : whole) ready_.push_back(std::move(c));
    queued = ready_.size();
  }
  // One worker for each request: waking them all would have the rest find nothing.
  for (std::size_t i = 0; i < whole.size(); ++i) work_ready_.notify_one();
  return queued;
}

void Listener::accept_all(int listening, std::size_t queued, Clock::time_point now) {
  for (;;) {
    runtime::Fd fd(::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      // Out of descriptors: the waiting one stays readable, so pause rather than spin.
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(OUT_OF_FILES);
      return;
    }
    // Headers and body go out in separate writes; without this a kept-alive client waits on
    // delayed acknowledgements for every answer.
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Waiting c;
    c.fd = std::move(fd);
    c.since = now;
    if (reading_.size() + queued >= limits_.waiting) {
      answer_and_close(std::move(c), 503, texts_.busy);
      continue;
    }
    c.deadline = now + limits_.read_deadline;
    reading_.push_back(std::move(c));
  }
}

void Listener::stop_serving() {
  halt();
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
  reading_.clear();
  closing_.clear();
  ready_.clear();
  returned_.clear();
  // httplib's own socket, given up as its stop() would.
  const runtime::Fd listening_socket(svr_sock_.exchange(INVALID_SOCKET));
}

void Listener::work() {
  for (;;) {
    Waiting c;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [this] { return halting_ || !ready_.empty(); });
      if (ready_.empty()) return;
      c = std::move(ready_.front());
      ready_.pop_front();
    }
    for (std::size_t served = 0;; ++served) {
      Connection stream(c.fd.get(), std::move(c.bytes), c.deadline, limits_.write_timeout);
      close_requested = false;
      bool closed = false;
      const bool answered = process_request(stream, stopping(), closed, [](httplib::Request&) {});
      if (!answered || closed || close_requested || stopping()) {
        c.fd.reset();
        break;
      }
      c.bytes = std::move(stream).rest();
      // A kept-alive client usually sends its next request at once: when all of it is in by a
      // moment's wait, it is served here, sparing the trip through the loop.
      if (c.bytes.empty() && wait_for(c.fd.get(), POLLIN, NEXT_REQUEST_WAIT_MS)) {
        char chunk[READ_CHUNK];
        const auto n = ::recv(c.fd.get(), chunk, sizeof chunk, 0);
        if (n == 0) {
          c.fd.reset();
          break;
        }
        if (n > 0) c.bytes.assign(chunk, static_cast<std::size_t>(n));
      }
      if (served + 1 < MOST_IN_A_ROW && whole_size(c.bytes, limits_)) {
        c.deadline = Clock::now() + limits_.read_deadline;
        continue;
      }
      // Anything else waits in the loop, which reads it without holding a worker.
      c.idle = true;
      c.need = 0;
      c.scanned = 0;
      c.deadline = Clock::now() + limits_.keep_alive;
      {
        std::lock_guard lock(mutex_);
        returned_.push_back(std::move(c));
      }
      wake();
      break;
    }
  }
}

bool Listener::stopping() {
  std::lock_guard lock(mutex_);
  return halting_;
}

}  // namespace service::http
