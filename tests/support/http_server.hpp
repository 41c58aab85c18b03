// A loopback HTTP server for tests: answers from a queue of canned replies, records each request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace test_support {

struct CannedReply {
  int status = 200;
  std::string body = R"({"status":"ok"})";
  std::string content_type = "application/json";
  // Never answers: holds the request until the server is destroyed.
  bool hang = false;
  // Answers only after this long, so a test can act while a request is in flight.
  std::chrono::milliseconds delay{0};
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string body;
  std::string content_type;
};

class TestServer {
 public:
  // Listens on 127.0.0.1 at a free port.
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  // http://127.0.0.1:PORT
  std::string base() const;

  // Queued replies are used once each, in order.
  void reply(CannedReply reply);
  // The reply once the queue is empty.
  void otherwise(CannedReply reply);

  std::vector<RecordedRequest> requests() const;

 private:
  CannedReply next();

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::deque<CannedReply> queue_;
  CannedReply otherwise_;
  std::vector<RecordedRequest> requests_;
};

// A loopback port on which nothing listens (bound and closed again).
int closed_port();

}  // namespace test_support
