// The app's own local service, with the real service program on a port of the test's own.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "preview/local_service/local_service.hpp"
#include "preview/server/server.hpp"
#include "runtime/runtime.hpp"
#include "support/http_server.hpp"
#include "support/stand_in.hpp"

namespace {

using namespace std::chrono_literals;
using preview::local_service::Address;
using preview::local_service::answers;
using preview::local_service::find_program;
using preview::local_service::LocalService;
using preview::local_service::loopback_address;

// A port nothing listens on, held bound (not listening) when `hold` so nobody else takes it.
struct Port {
  int fd = -1;
  int number = 0;
  // Binds with port 0, so the kernel picks a free one, and getsockname then tells which. A bound
  // socket that does not listen refuses connections yet keeps others from binding the port;
  // without `hold` the socket is closed at once, so that the service under test can bind the
  // number.
  explicit Port(bool hold) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    number = ntohs(address.sin_port);
    if (!hold) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Port() {
    if (fd >= 0) ::close(fd);
  }
  Address address() const { return {"127.0.0.1", static_cast<std::uint16_t>(number)}; }
};

// Polls every 10 ms for about ten seconds, for changes made by another process, and returns as
// soon as `done` holds. The last call gives one more chance after the final sleep.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

class LocalServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service's default data folder, under the test's own.
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  }
  std::expected<void, std::string> ready(LocalService& service) {
    return runtime::block_on(rt, service.ready());
  }
  // Declared before the runtime, so it is destroyed only after the runtime is gone.
  test_support::TempDir dir;
  runtime::Runtime rt{2};
  const std::filesystem::path program = PREVIEW_SERVICE;
};

TEST(LocalServiceAddress, OnlyLoopbackAddressesWithAPort) {
  const std::pair<const char*, std::optional<Address>> cases[] = {
      {"http://127.0.0.1:8787", Address{"127.0.0.1", 8787}},
      {"http://localhost:9000", Address{"127.0.0.1", 9000}},
      {"http://[::1]:8787", Address{"::1", 8787}},
      {"http://127.4.5.6:80/api", Address{"127.4.5.6", 80}},
      {"https://127.0.0.1:8787", std::nullopt},
      {"http://example.com:80", std::nullopt},
      {"http://localhost.example.com:80", std::nullopt},
      {"http://128.0.0.1:80", std::nullopt},
      {"http://[::2]:80", std::nullopt},
      {"http://127.0.0.1", std::nullopt},
      {"http://127.0.0.1:0", std::nullopt},
      {"http://127.0.0.1:65536", std::nullopt},
      {"http://127.0.0.1:80a", std::nullopt},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(loopback_address(url), expected) << url;
}

TEST(LocalServiceProgram, BesideTheAppFirstThenOnPath) {
  test_support::TempDir dir;
  for (auto folder : {"app", "relative", "plain", "bin"})
    std::filesystem::create_directories(dir / folder);
  const auto in_bin = test_support::write_program(dir / "bin", "orrin-preview-service", "exit 0");
  test_support::write_file(dir / "plain" / "orrin-preview-service", "not runnable");
  // An empty entry, a relative one and a folder whose file can't be run come before the real
  // program, so the search must step over all three to reach bin.
  const std::string path = ":relative:" + (dir / "plain").string() + ":" + (dir / "bin").string();
  // The app folder is still empty here, so the search falls through to the path; once a program is
  // put there, it wins.
  EXPECT_EQ(find_program(dir / "app", path), in_bin);
  const auto beside = test_support::write_program(dir / "app", "orrin-preview-service", "exit 0");
  EXPECT_EQ(find_program(dir / "app", path), beside);
  EXPECT_EQ(find_program(dir / "plain", (dir / "plain").string()), std::nullopt);
}

TEST_F(LocalServiceTest, StartedWhenNobodyAnswersAndStoppedWithTheApp) {
  Port port(false);
  LocalService service(port.address(), program, dir / "state" / "service.log");
  service.start();
  ASSERT_TRUE(service.pid().has_value());
  const auto up = ready(service);
  ASSERT_TRUE(up.has_value()) << up.error();
  EXPECT_TRUE(answers(port.address()));
  // Copied now, because the restart below gives the service another pid to tell apart.
  const int pid = *service.pid();

  // It died: the next call starts it again.
  ::kill(pid, SIGKILL);
  // Without this wait, ready() could still find the old process answering and start nothing.
  ASSERT_TRUE(eventually([&] { return !answers(port.address()); }));
  const auto again = ready(service);
  ASSERT_TRUE(again.has_value()) << again.error();
  ASSERT_TRUE(service.pid().has_value());
  EXPECT_NE(*service.pid(), pid);

  service.stop();
  // No polling here: by the time stop() returns, the port must already be quiet.
  EXPECT_FALSE(answers(port.address()));
  EXPECT_FALSE(service.pid().has_value());
  // Its output went to the log, not to the app's terminal.
  EXPECT_NE(
      test_support::read_file(dir / "state" / "service.log").value_or("").find("listening on"),
      std::string::npos);
}

TEST_F(LocalServiceTest, OneThatAlreadyAnswersIsUsedAndNoneIsStarted) {
  test_support::TestServer other;
  const Address address{"127.0.0.1", static_cast<std::uint16_t>(other.port())};
  LocalService service(address, program, std::nullopt);
  // Something already answers at the address, so start() must leave the program alone and ready()
  // succeeds without a child.
  service.start();
  EXPECT_FALSE(service.pid().has_value());
  EXPECT_TRUE(ready(service).has_value());
  EXPECT_FALSE(service.pid().has_value());
}

TEST_F(LocalServiceTest, WhyItCouldNotStartIsTold) {
  // Bound but silent: nothing answers, so each of the two services below has to turn to its
  // program, and the second one's cannot bind the port.
  Port taken(true);
  LocalService missing(taken.address(), std::nullopt, std::nullopt);
  EXPECT_EQ(ready(missing).error(),
            "orrin-preview-service was not found beside the app or on PATH");

  // The port is bound by something that does not answer: the service ends at once and says why.
  LocalService blocked(taken.address(), program, dir / "service.log");
  const auto failed = ready(blocked);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with(
      "orrin-preview-service exited with status 1: orrin-preview-service: "))
      << failed.error();
  EXPECT_FALSE(blocked.pid().has_value());

  // One that runs but never answers is given up on after the limit.
  Port silent_port(false);
  // exec turns the shell into sleep, so the pid the service holds is that of the sleeping process
  // and ending it leaves no child behind.
  const auto silent = test_support::write_program(dir.path(), "silent", "exec sleep 100");
  LocalService silent_service(silent_port.address(), silent, std::nullopt, 2s);
  EXPECT_EQ(ready(silent_service).error(),
            "orrin-preview-service is running but nothing answered on port " +
                std::to_string(silent_port.number) + " within 2 seconds");
}

TEST_F(LocalServiceTest, TheCallFailsWithTheLocalServiceMessageAndTheReason) {
  Port port(false);
  auto server = preview::server::Server::make("http://127.0.0.1:" + std::to_string(port.number));
  ASSERT_TRUE(server.has_value());
  // No program is given, so the wait before the call fails with that reason, which must end up in
  // the details while the message stays the general advice.
  server->wait_for(std::make_shared<LocalService>(port.address(), std::nullopt, std::nullopt));
  auto got = runtime::block_on(rt, server->call("/v1/interview", nlohmann::json::object(), 5s));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind(), preview::ProblemKind::unexpected);
  EXPECT_EQ(got.error().message(),
            "I can't reach the interview service on this computer. It normally starts with Orrin "
            "Preview; you can start it yourself with `orrin-preview-service`, then press Try "
            "again.");
  EXPECT_EQ(got.error().details(), "orrin-preview-service was not found beside the app or on PATH");
}

TEST_F(LocalServiceTest, TheServiceEndsWhenTheAppThatStartedItIsKilled) {
  Port port(false);
  const auto pid_file = dir / "service.pid";
  // A stand-in app: starts the service as the app does, then is killed outright.
  auto app = runtime::Process::spawn(
      "/bin/sh",
      {"-c", "ORRIN_PREVIEW_SERVICE_PARENT=$$ \"$0\" --port \"$1\" & echo $! > \"$2\"; wait",
       program.string(), std::to_string(port.number), pid_file.string()});
  ASSERT_TRUE(app.has_value());
  // The service must be up before the kill; otherwise the silence checked afterwards would prove
  // nothing.
  ASSERT_TRUE(eventually([&] { return answers(port.address()); }));
  ::kill(app->pid(), SIGKILL);
  EXPECT_TRUE(eventually([&] { return !answers(port.address()); }))
      << "the service outlived the app that started it";
}

}  // namespace
