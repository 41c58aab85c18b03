// The service's bounds over real sockets: one deadline for reading a whole request, however
// slowly it trickles in, and a bound on the connections left waiting.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "service/http/front.hpp"
#include "service/scripted/scripted.hpp"
#include "service/store/store.hpp"
#include "support/stand_in.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr std::string_view MAC_ID = "0123456789abcdef0123456789abcdef";

json note(const std::string& text) {
  return {{"appVersion", "0.1.0"},
          {"kind", "looks"},
          {"macId", MAC_ID},
          {"source", "preview"},
          {"text", text}};
}

// The front on a free loopback port, served on a thread of its own.
class Running {
 public:
  explicit Running(service::http::Limits limits, std::chrono::milliseconds delay = {}) {
    store_ = service::store::Store::open(data_.path()).value();
    service::http::Config config;
    config.port = 0;
    config.limits = limits;
    config.switches.delay = delay;
    config.log_fd = ::open((data_.path() / "log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    log_fd_ = config.log_fd;
    front_ = std::make_unique<service::http::Front>(config, engine_, *store_);
    port_ = front_->bind().value();
    thread_ = std::thread([this] { front_->run(); });
  }
  ~Running() {
    front_->stop();
    thread_.join();
    ::close(log_fd_);
  }
  int port() const { return port_; }
  // Waits until the service has logged this many lines, and gives them all.
  std::string log(std::size_t lines) const {
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::string text;
    do {
      std::ifstream in(data_.path() / "log", std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
      if (static_cast<std::size_t>(std::ranges::count(text, '\n')) >= lines) break;
      std::this_thread::yield();
    } while (Clock::now() < until);
    return text;
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  test_support::TempDir data_;
  std::unique_ptr<service::store::Store> store_;
  service::scripted::Scripted engine_;
  std::unique_ptr<service::http::Front> front_;
  int port_ = 0;
  int log_fd_ = -1;
  std::thread thread_;
};

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

bool send_text(int fd, std::string_view text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Everything the service sends until it closes the connection, or until `limit` passes.
struct Heard {
  std::string bytes;
  bool closed = false;
};
Heard listen_to(int fd, std::chrono::milliseconds limit) {
  Heard heard;
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    pollfd one{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (::poll(&one, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) continue;
    char buffer[4096];
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      heard.closed = true;
      break;
    }
    heard.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return heard;
}

std::string body_of(const std::string& answer) {
  const auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

TEST(ServiceBounds, EightSlowClientsStallNoOneAndAreClosedAtTheDeadline) {
  service::http::Limits limits;
  limits.read_deadline = std::chrono::seconds(3);
  Running service(limits);  // eight workers, as by default

  // Four send their headers a line every two seconds, four their body a byte every two seconds:
  // each wait between lines is well under any one read's timeout.
  constexpr int SLOW = 8;
  std::vector<int> slow(SLOW);
  std::vector<Heard> heard(SLOW);
  std::vector<Clock::duration> closed_after(SLOW);
  const auto started = Clock::now();
  std::vector<std::thread> trickles;
  for (int n = 0; n < SLOW; ++n) {
    slow[n] = connect_to(service.port());
    trickles.emplace_back([&, n] {
      const bool body_trickle = n % 2 == 1;
      std::string head = "POST /v1/feedback HTTP/1.1\r\nHost: " + service.host() + "\r\n";
      if (body_trickle) head += "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n";
      send_text(slow[n], head);
      for (int line = 0; line < 5; ++line) {
        heard[n] = listen_to(slow[n], std::chrono::seconds(2));
        if (heard[n].closed) break;
        send_text(slow[n], body_trickle ? "{" : "X-Slow: " + std::to_string(line) + "\r\n");
      }
      closed_after[n] = Clock::now() - started;
    });
  }

  // Meanwhile others are answered as usual.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  httplib::Client client("127.0.0.1", service.port());
  client.set_read_timeout(std::chrono::seconds(2));
  for (int i = 0; i < 3; ++i) {
    const auto answer = client.Post("/v1/feedback", note("quick").dump(), "application/json");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
  }

  for (auto& trickle : trickles) trickle.join();
  for (int n = 0; n < SLOW; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(heard[n].closed);
    EXPECT_TRUE(heard[n].bytes.starts_with("HTTP/1.1 408 ")) << heard[n].bytes;
    EXPECT_EQ(
        json::parse(body_of(heard[n].bytes)),
        (json{{"status", "error"}, {"message", "the request did not arrive within 3 seconds"}}));
    // Closed at the three-second deadline, not after the fifth line at ten.
    EXPECT_LT(closed_after[n], std::chrono::milliseconds(5500));
    ::close(slow[n]);
  }
}

TEST(ServiceBounds, PastTheWaitingBoundAConnectionIsAnswered503AtOnce) {
  service::http::Limits limits;
  limits.waiting = 4;
  Running service(limits);
  std::vector<int> idle;
  for (int n = 0; n < 4; ++n) idle.push_back(connect_to(service.port()));
  // Held by the service, not answered: they have sent nothing yet.
  for (const int fd : idle) EXPECT_FALSE(listen_to(fd, std::chrono::milliseconds(100)).closed);

  const int over = connect_to(service.port());
  const auto request = "POST /v1/feedback HTTP/1.1\r\nHost: " + service.host() +
                       "\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(note("turned away").dump().size()) + "\r\n\r\n" +
                       note("turned away").dump();
  send_text(over, request);
  const auto heard = listen_to(over, std::chrono::seconds(2));
  EXPECT_TRUE(heard.closed);
  EXPECT_TRUE(heard.bytes.starts_with("HTTP/1.1 503 ")) << heard.bytes;
  EXPECT_EQ(json::parse(body_of(heard.bytes), nullptr, false),
            (json{{"status", "error"},
                  {"message", "the service has too many connections waiting; try again shortly"}}));
  ::close(over);

  // Once they go, the next one is served, and the turned-away note was never kept.
  for (const int fd : idle) ::close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  httplib::Client client("127.0.0.1", service.port());
  const auto answer = client.Post("/v1/feedback", note("served").dump(), "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(answer->body), (json{{"status", "ok"}, {"id", "feedback-1"}}));
}

TEST(ServiceBounds, AKeptAliveConnectionServesRequestAfterRequest) {
  Running service(service::http::Limits{});
  httplib::Client client("127.0.0.1", service.port());
  client.set_keep_alive(true);
  for (int i = 1; i <= 20; ++i) {
    const auto answer = client.Post("/v1/feedback", note("again").dump(), "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(json::parse(answer->body)["id"], "feedback-" + std::to_string(i));
  }
  // Two requests sent in one write are both answered, in order; the second asks for the close.
  const int fd = connect_to(service.port());
  const auto body = note("piped").dump();
  const auto request = [&](std::string_view more) {
    return "POST /v1/feedback HTTP/1.1\r\nHost: " + service.host() + "\r\n" + std::string(more) +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  };
  send_text(fd, request("") + request("Connection: close\r\n"));
  const auto heard = listen_to(fd, std::chrono::seconds(5));
  EXPECT_TRUE(heard.closed);
  const auto first = heard.bytes.find("feedback-21");
  EXPECT_NE(first, std::string::npos) << heard.bytes;
  EXPECT_NE(heard.bytes.find("feedback-22", first), std::string::npos) << heard.bytes;
  ::close(fd);
}

struct Framed {
  std::string name;
  std::string head;
  std::string status;
  std::string message;
};

TEST(ServiceBounds, RequestsItCannotFrameAreAnsweredWithoutAWorker) {
  // The one worker is held by a request it answers only when the service stops, so only the
  // loop can answer the rest.
  service::http::Limits one_worker;
  one_worker.threads = 1;
  Running service(one_worker, std::chrono::minutes(10));
  const int held = connect_to(service.port());
  const auto held_body = note("held").dump();
  send_text(held, "POST /v1/feedback HTTP/1.1\r\nHost: " + service.host() +
                      "\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(held_body.size()) + "\r\n\r\n" + held_body);
  const auto start = "POST /v1/feedback HTTP/1.1\r\nHost: " + service.host() +
                     "\r\nContent-Type: application/json\r\n";
  const std::vector<Framed> cases = {
      {"a chunked body", start + "Transfer-Encoding: chunked\r\n\r\n5\r\n{}", "411",
       "the body must be sent with a Content-Length header"},
      {"two lengths", start + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "400",
       "the request could not be read"},
      {"a length that is no number", start + "Content-Length: 2x\r\n\r\n{}", "400",
       "the request could not be read"},
      {"a body past the limit", start + "Content-Length: 33554433\r\n\r\n{", "413",
       "the body is larger than 32 MiB"},
      {"headers past the limit", start + "X-Pad: " + std::string(70 * 1024, 'p') + "\r\n\r\n",
       "431", "the request's headers are larger than 64 KiB"},
      // httplib would read to the end of the stream, past the limit and the deadline.
      {"a POST without a length", start + "\r\n", "411",
       "the body must be sent with a Content-Length header"},
      // Lines httplib reads another way than a strict reader: each would hide a length or a
      // chunked body from one of the two.
      {"a space before the colon", start + "Content-Length : 2\r\n\r\n{}", "400",
       "the request could not be read"},
      {"a line ended by a bare LF", start + "Content-Length: 2\r\nTransfer-Encoding: chunked\n\r\n",
       "400", "the request could not be read"},
      {"a head ended by bare LFs", start + "Content-Length: 2\n\n", "400",
       "the request could not be read"},
      {"a bare CR", start + "Content-Length: 2\rX-A: b\r\n\r\n{}", "400",
       "the request could not be read"},
      {"a folded line", start + "Content-Length: 2\r\n Transfer-Encoding: chunked\r\n\r\n{}", "400",
       "the request could not be read"},
      {"a line without a colon", start + "Content-Length: 2\r\nchunked\r\n\r\n{}", "400",
       "the request could not be read"},
      {"a control character in a value", start + "Content-Length: 2\r\nX-A: \x01\r\n\r\n{}", "400",
       "the request could not be read"},
      {"a request line that is no HTTP/1",
       "POST /v1/feedback HTTP/2\r\nContent-Length: 2\r\n\r\n{}", "400",
       "the request could not be read"},
      // gzip would inflate past every limit read before it.
      {"a gzip body", start + "Content-Length: 2\r\nContent-Encoding: gzip\r\n\r\n{}", "415",
       "the body must be sent as it is, without a Content-Encoding such as gzip"},
      {"a body coded twice",
       start + "Content-Length: 2\r\nContent-Encoding: identity, br\r\n\r\n{}", "415",
       "the body must be sent as it is, without a Content-Encoding such as gzip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = connect_to(service.port());
    send_text(fd, c.head);
    const auto heard = listen_to(fd, std::chrono::seconds(2));
    EXPECT_TRUE(heard.closed);
    EXPECT_TRUE(heard.bytes.starts_with("HTTP/1.1 " + c.status + " ")) << heard.bytes;
    EXPECT_EQ(json::parse(body_of(heard.bytes), nullptr, false),
              (json{{"status", "error"}, {"message", c.message}}));
    ::close(fd);
  }
  ::close(held);
}

TEST(ServiceBounds, AClientThatWaitsToBeToldToSendItsBodyIsToldAtOnce) {
  Running service(service::http::Limits{});
  const auto body = note("big enough for curl to ask first").dump();
  const int fd = connect_to(service.port());
  send_text(fd, "POST /v1/feedback HTTP/1.1\r\nHost: " + service.host() +
                    "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
                    "Content-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
  const auto told = listen_to(fd, std::chrono::milliseconds(500));
  EXPECT_EQ(told.bytes, "HTTP/1.1 100 Continue\r\n\r\n");
  send_text(fd, body);
  // Told once: the answer follows with no second 100.
  const auto answer = listen_to(fd, std::chrono::seconds(2));
  EXPECT_TRUE(answer.bytes.starts_with("HTTP/1.1 200 OK")) << answer.bytes;
  EXPECT_NE(answer.bytes.find("feedback-1"), std::string::npos) << answer.bytes;
  ::close(fd);

  // A client that sends its body without waiting is not told at all.
  const int eager = connect_to(service.port());
  send_text(eager, "POST /v1/feedback HTTP/1.1\r\nHost: " + service.host() +
                       "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
                       "Content-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  const auto at_once = listen_to(eager, std::chrono::seconds(2));
  EXPECT_TRUE(at_once.bytes.starts_with("HTTP/1.1 200 OK")) << at_once.bytes;
  ::close(eager);
}

TEST(ServiceBounds, ListensWithTheSystemsBacklog) {
  Running service(service::http::Limits{});
  // The kernel holds a listening socket's backlog to net.core.somaxconn.
  std::ifstream bound("/proc/sys/net/core/somaxconn");
  int system_bound = 0;
  bound >> system_bound;
  const auto command = "ss -ltnH 'sport = :" + std::to_string(service.port()) + "'";
  std::FILE* ss = ::popen(command.c_str(), "r");
  ASSERT_NE(ss, nullptr);
  // Other tests' servers may listen on the same port number at another address: take the line
  // of this service's own address.
  const std::string own = service.host();
  char state[32] = {}, queued[32] = {}, backlog[32] = {}, local[128] = {}, peer[128] = {};
  bool found = false;
  while (!found &&
         std::fscanf(ss, "%31s %31s %31s %127s %127s", state, queued, backlog, local, peer) == 5)
    found = own == local;
  ::pclose(ss);
  ASSERT_TRUE(found) << "no listening socket at " << own;
  EXPECT_STREQ(state, "LISTEN");
  EXPECT_EQ(std::atoi(backlog), std::min(SOMAXCONN, system_bound));
}

TEST(ServiceBounds, APathIsLoggedWithEveryControlByteEscaped) {
  Running service(service::http::Limits{});
  // A raw CSI, a UTF-8 CSI and an ESC: each would steer a terminal showing the log.
  const std::string path =
      "/v1/\x9b"
      "2J\xc2\x9b"
      "31m\x1b]0;x";
  for (const auto* framing : {"", "Content-Length: 0\r\n"}) {
    const int fd = connect_to(service.port());
    // Without a length the loop refuses it; with one httplib answers 404.
    send_text(fd, "POST " + path + " HTTP/1.1\r\nHost: " + service.host() +
                      "\r\nContent-Type: application/json\r\n" + framing +
                      "Connection: close\r\n\r\n");
    EXPECT_TRUE(listen_to(fd, std::chrono::seconds(2)).closed);
    ::close(fd);
  }
  const auto log = service.log(2);
  const std::string escaped = "/v1/\\x9b2J\\xc2\\x9b31m\\x1b]0;x error ";
  EXPECT_TRUE(log.starts_with(escaped)) << log;
  EXPECT_NE(log.find("\n" + escaped), std::string::npos) << log;
  EXPECT_TRUE(std::ranges::none_of(log, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\n') || u >= 0x7f;
  })) << log;
}

}  // namespace
