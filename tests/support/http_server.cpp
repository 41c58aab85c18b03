/*
 * Runs an HTTP server on a thread of its own and answers every GET and POST from replies set by
 * the test. The handler runs on the library's worker threads while the test queues replies and
 * reads the record, so one mutex guards the queue, the fallback, the record and the stopping flag.
 */
#include "support/http_server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <httplib.h>

#if defined(__SANITIZE_THREAD__)
// The packaged cpp-httplib is a shared library built without ThreadSanitizer, whose inlined
// atomics the sanitizer cannot see; it serves tests only, so its own races are not ours to judge.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
#endif

namespace test_support {

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) {
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    CannedReply reply;
    {
      std::unique_lock lock(mutex_);
      // Recorded before a reply is chosen, so a request that hangs or is delayed can already be
      // seen in requests().
      requests_.push_back(
          {request.method, request.path, request.body, request.get_header_value("Content-Type")});
      if (queue_.empty()) {
        reply = otherwise_;
      } else {
        reply = queue_.front();
        queue_.pop_front();
      }
      if (reply.hang) {
        // Waiting releases the mutex, so other requests are still answered while this one hangs.
        stopping_cv_.wait(lock, [this] { return stopping_; });
        return;
      }
    }
    // The sleep comes after the lock is released; otherwise one slow reply would hold up the whole
    // server and the test's own calls.
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    response.status = reply.status;
    response.set_content(reply.body, reply.content_type.c_str());
  };
  server_->Post(R"(.*)", handle);
  server_->Get(R"(.*)", handle);
  // Binding happens before the thread starts, so the port is known, and a failure can be thrown,
  // while there is no thread to join.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // So that stopping later cannot race the start of the accept loop.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TestServer::~TestServer() {
  {
    // The flag changes under the mutex so that a handler about to wait cannot miss the wake-up.
    // Hanging handlers must be let go before the join, because the listening thread finishes only
    // after its workers do.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  thread_.join();
}

std::string TestServer::base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void TestServer::reply(CannedReply reply) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(reply));
}

void TestServer::otherwise(CannedReply reply) {
  std::lock_guard lock(mutex_);
  otherwise_ = std::move(reply);
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one; getsockname then reads back which it was, in network
  // byte order.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace test_support
