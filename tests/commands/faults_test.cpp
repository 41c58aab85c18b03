// Faults from outside during the commands: each gives its problem, leaves the interview as it
// was, and the app goes on.
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "commands/scripted.hpp"
#include "interview/interview.hpp"
#include "json_text/json_text.hpp"
#include "preview/plan_doc/picker.hpp"
#include "preview/report/folder.hpp"
#include "report/harness.hpp"

namespace {

using harness::Harness;
using interview::Interview;
using nlohmann::json;
using preview::ProblemKind;
using scripted::turn;

// The tests feed these two texts in as scripted replies or seeded lines and compare against them
// again, so a changed wording stays consistent on both sides.
const std::string OPENING = "Hi Sam, I'm Orrin. What would you like to build?";
const std::string NEXT = "A tide log, noted. Who is it for?";

// What a failed command must leave exactly as it was.
std::string picture(Harness& h) {
  // Flattens the interview into one compact JSON string, so a single string comparison covers
  // transcript, summary, suggestions, asked topics, stage and the started flag, and a mismatch
  // prints both states. The name is not part of it, so set_name does not change the picture.
  return h.with(h.state().interview, [](Interview& interview) {
    json lines = json::array();
    for (const auto& line : interview.transcript)
      lines.push_back({interview::speaker_label(line.speaker), line.text});
    return json_text::compact(json{{"lines", lines},
                                   {"summary", interview::to_json(interview.summary)},
                                   {"suggestions", interview.suggestions},
                                   {"asked", interview.asked},
                                   {"stage", static_cast<int>(interview.stage)},
                                   {"started", interview.started}});
  });
}

// Brings the harness to a started interview through the real commands. The opening turn is queued
// first, so that it is waiting when a command asks the service for one.
void open_interview(Harness& h) {
  h.service.reply(scripted::answer(turn(OPENING, "idea")));
  h.ok("set_name", {{"name", "Sam"}});
  h.ok("start_interview");
}

// A loopback service that dies half way through its first answer, then answers the next ones.
class DyingService {
 public:
  // Binds to port 0 of the loopback address, so the kernel picks a free port, and getsockname
  // reads the chosen one back for base(). The thread starts last, once the listener is ready and
  // the other members are initialised. If a socket call fails, the test is marked failed and no
  // thread exists, which the destructor allows for.
  explicit DyingService(std::string good_body) : good_(std::move(good_body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no loopback socket";
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown makes an accept4 blocked in the thread fail, so serve() returns and the join can
  // finish. Closing the descriptor alone does not wake a blocked accept on Linux, and destroying a
  // thread that is still joinable would end the process.
  ~DyingService() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int served() const { return served_; }

 private:
  // Takes one connection at a time until accept4 fails, which is how the destructor stops it.
  void serve() {
    for (;;) {
      const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      // The whole request is taken in before answering. Closing a socket with unread input can
      // reset the connection, and the client might then lose the answer or report a different
      // error.
      read_request(peer);
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
          "Connection: close\r\nContent-Length: " +
          std::to_string(good_.size()) + "\r\n\r\n";
      // The first answer stops half way, as when the service's process dies.
      const std::string whole = head + good_;
      // The head promises the full Content-Length, but the first answer carries 10 bytes of body
      // before the close, so the client sees a transfer cut short. The count goes up before the
      // write, so a client that has its answer also finds itself counted in served().
      const std::string sent = served_++ == 0 ? whole.substr(0, head.size() + 10) : whole;
      (void)!::write(peer, sent.data(), sent.size());
      ::close(peer);
    }
  }
  static void read_request(int peer) {
    std::string got;
    char chunk[4096];
    // npos means the length is not known yet. Once the blank line is in and Content-Length stands
    // before it, the total is head plus 4 bytes of separator plus body: a separator at offset 150
    // and a length of 20 give 174. Without that header, spelled exactly so, reading goes on until
    // the peer closes or an error comes.
    std::size_t need = std::string::npos;
    while (need == std::string::npos || got.size() < need) {
      const ssize_t n = ::read(peer, chunk, sizeof chunk);
      if (n <= 0) return;
      got.append(chunk, static_cast<std::size_t>(n));
      const auto end = got.find("\r\n\r\n");
      const auto length = got.find("Content-Length: ");
      if (end != std::string::npos && length != std::string::npos && length < end)
        need = end + 4 + std::stoul(got.substr(length + 16));
    }
  }

  std::string good_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the serving thread raises it while the test thread reads it.
  std::atomic<int> served_ = 0;
  std::thread thread_;
};

TEST(Faults, TheServiceDyingInTheMiddleOfATurn) {
  DyingService dying(scripted::answer(turn(NEXT, "audience")).body);
  Harness h({.service_url = dying.base()});
  // The opening is put in by hand, since fetching it with start_interview would use up the one
  // answer that breaks off.
  h.with(h.state().interview, [](Interview& interview) {
    interview.begin();
    interview.transcript.push_back({interview::Speaker::Orrin, OPENING});
  });
  const auto before = picture(h);

  const auto problem = h.problem("send_answer", {{"text", "A tide log."}});
  EXPECT_EQ(problem.kind(), ProblemKind::unexpected);
  // Exit code 18 is curl's code for a partial transfer, so this shows that the cut in the body was
  // hit and not a refused connection or a bad answer. What follows the colon is curl's own wording
  // and is left unchecked.
  EXPECT_TRUE(problem.details().starts_with("curl ended with Some(18) for " + dying.base() +
                                            "/v1/interview: "))
      << problem.details();
  EXPECT_EQ(picture(h), before);

  // The service is back: the same answer goes through.
  const auto answered = h.ok("send_answer", {{"text", "A tide log."}});
  EXPECT_EQ(answered["reply"], NEXT);
  // One request failed and one succeeded. A silent retry inside the first command would have made
  // this three, or hidden the failure altogether.
  EXPECT_EQ(dying.served(), 2);
}

TEST(Faults, CurlThatCannotBeStarted) {
  Harness h({.curl = "/nonexistent/curl"});
  h.with(h.state().interview, [](Interview& interview) {
    interview.begin();
    interview.transcript.push_back({interview::Speaker::Orrin, OPENING});
  });
  const auto before = picture(h);
  // The second round shows that a failed start leaves nothing behind that changes the next
  // attempt: same problem, same picture.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto problem = h.problem("send_answer", {{"text", "A tide log."}});
    EXPECT_EQ(problem.kind(), ProblemKind::unexpected);
    EXPECT_EQ(problem.message(), preview::GENERAL_MESSAGE);
    EXPECT_EQ(problem.details(), "starting /nonexistent/curl: No such file or directory");
    EXPECT_EQ(picture(h), before);
  }
  // The harness's service was running all along, so an empty record shows that the failure came
  // before any request went out.
  EXPECT_TRUE(h.service.requests().empty());
  // Commands that need no service go on.
  EXPECT_EQ(h.ok("set_name", {{"name", "Ada"}}), "Ada");
}

// The disk fills part way through a document: the file-size limit stands in for a full disk.
TEST(Faults, TheDiskFillingDuringASave) {
  // Declared before the harness, so the folder outlives it and is removed after it.
  test_support::TempDir documents;
  Harness h({.picker = std::make_shared<preview::plan_doc::FixedPicker>(
                 preview::plan_doc::Pick(documents.path()))});
  open_interview(h);
  // Sets the finished state directly instead of playing a whole interview, so the plan is the one
  // further answer the service has to give.
  h.with(h.state().interview, [](Interview& interview) {
    interview.stage = interview::Stage::complete;
    interview.summary = scripted::full_summary();
  });
  h.service.reply(harness::ok_answer(
      "plan", {{"approach", "Keep it small."}, {"nextSteps", {"Sketch the log", "Build it"}}}));
  h.ok("write_plan");
  const auto before = picture(h);

  struct sigaction ignore {
  }, previous{};
  // Going over the file-size limit raises SIGXFSZ, which by default kills the process. With the
  // signal ignored, the write fails with EFBIG instead, and that is the "File too large" expected
  // below.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit had{};
  ::getrlimit(RLIMIT_FSIZE, &had);
  // Only the soft limit is lowered. The hard limit stays as it was, because an unprivileged
  // process could not raise it again afterwards.
  rlimit full = had;
  full.rlim_cur = 200;
  ::setrlimit(RLIMIT_FSIZE, &full);
  // The outcome is kept and checked after the limit and the signal handling are restored. Both
  // apply to the whole process, and an ASSERT that returned early in between would leave them in
  // force for later tests.
  const auto outcome = h.call("save_file", {{"keep", "conversation"}});
  ::setrlimit(RLIMIT_FSIZE, &had);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  const auto* problem = harness::problem_of(outcome);
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(problem->kind(), ProblemKind::export_);
  EXPECT_EQ(problem->message(), "I couldn't save the file there. Try again with another folder.");
  EXPECT_EQ(problem->details(),
            (documents / "Tide log conversation.md").string() + ": File too large");
  // Neither a cut-off document nor a temporary file may remain. A leftover under the first name
  // could also stand in the way of the next save.
  EXPECT_TRUE(std::filesystem::is_empty(documents.path()));
  EXPECT_EQ(picture(h), before);

  // Room again: the next save writes the whole document under the first name.
  EXPECT_EQ(h.ok("save_file", {{"keep", "conversation"}}),
            (documents / "Tide log conversation.md").string());
  const auto saved = test_support::read_file(documents / "Tide log conversation.md");
  ASSERT_TRUE(saved);
  // More than 200 bytes shows that the document really is larger than the limit, so the earlier
  // save must have been stopped by it.
  EXPECT_GT(saved->size(), 200u);
}

TEST(Faults, ASettingsFolderThatCannotBeWritten) {
  test_support::TempDir root;
  test_support::write_file(root / "plain-file", "");
  // A file where a folder above the settings folder should be: nobody, root included, can write.
  const auto folder = root / "plain-file" / "settings";
  ASSERT_TRUE(preview::report::set_folder(folder));
  Harness h;
  open_interview(h);
  const auto before = picture(h);

  // The folder cannot be created because its parent is a plain file. The failed setting must not
  // take effect half way either: report_setting still answers "ask" below, not "off".
  const auto problem = h.problem("set_report_setting", {{"setting", "off"}});
  EXPECT_EQ(problem.kind(), ProblemKind::unexpected);
  EXPECT_EQ(problem.message(), preview::GENERAL_MESSAGE);
  EXPECT_EQ(problem.details(), folder.string() + ": File exists");
  EXPECT_EQ(h.ok("report_setting"), "ask");
  EXPECT_TRUE(h.ok("pending_crash").is_null());
  EXPECT_EQ(picture(h), before);

  // A full turn after the failure shows that trouble with the settings does not block the
  // interview.
  h.service.reply(scripted::answer(turn(NEXT, "audience")));
  EXPECT_EQ(h.ok("send_answer", {{"text", "A tide log."}})["reply"], NEXT);
}

}  // namespace
