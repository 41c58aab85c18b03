
/*
 * Checks how the preview ID and the session ID are made, kept and handed out, with a shell script
 * in the place of the macOS security tool. The Keychain tests point a KeychainStore at the script
 * and call preview_id_in with a Slot, which holds the ID during one run; an empty Slot over the
 * same store therefore acts as a new launch. The script logs its runs, so the tests can check
 * which commands ran and how many times, as well as the ID that came back.
 */
#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "ids/stand_ins.hpp"
#include "preview/ids/ids.hpp"
#include "runtime/runtime.hpp"

namespace {

using namespace std::chrono_literals;
using namespace preview;
using namespace preview::ids;
using ids_test::StandIn;
using Slot = runtime::Guarded<std::optional<std::string>>;

const std::string KNOWN = "0123456789abcdef0123456789abcdef";
const std::vector<std::string> FIND = {
    "find-generic-password", "-s", "com.orrinapp.preview", "-a", "mac-id", "-w"};

std::vector<std::string> add_args(const std::string& id) {
  return {"add-generic-password", "-s", "com.orrinapp.preview", "-a", "mac-id", "-w", id};
}

struct IdsPreview : ::testing::Test {
  runtime::Runtime rt{4};
  Result<std::string> get(Slot& slot, IdStore& store) {
    return runtime::block_on(rt, preview_id_in(slot, store));
  }
};

TEST(IdsRandom, IsAlwaysWellShapedAndDiffers) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto id = random_id();
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(is_id(*id)) << *id;
    seen.insert(*id);
  }
  // 32 hex digits are 128 bits, so a repeat among 200 random IDs is out of the question and a
  // smaller set means a broken source.
  EXPECT_EQ(seen.size(), 200u);
  // The text names /dev/urandom whichever path was passed. A missing path fails on opening, while
  // /dev/null opens and ends at once, hence the 0 bytes.
  EXPECT_EQ(random_id("/nonexistent/urandom").error(),
            Problem::unexpected("reading /dev/urandom: No such file or directory"));
  EXPECT_EQ(random_id("/dev/null").error(),
            Problem::unexpected("reading /dev/urandom: the source ended after 0 bytes"));
}

TEST(IdsShape, OnlyThirtyTwoLowercaseHexDigits) {
  EXPECT_TRUE(is_id(KNOWN));
  // Four of these still have 32 characters (uppercase, a final g, a leading space, a final
  // newline), so a check of the length alone would let them through. The others have 31, 33 and 0.
  for (std::string bad :
       {std::string("0123456789ABCDEF0123456789ABCDEF"), KNOWN.substr(1), KNOWN + "0",
        KNOWN.substr(1) + "g", std::string(" ").append(KNOWN.substr(1)), KNOWN.substr(1) + "\n",
        std::string()}) {
    EXPECT_FALSE(is_id(bad)) << bad;
  }
}

TEST_F(IdsPreview, NoItemIsAddedReadBackAndThenKept) {
  StandIn keychain;
  ids_test::make_security(keychain);
  KeychainStore store(keychain.program);
  Slot slot;

  auto first = get(slot, store);
  ASSERT_TRUE(first.has_value()) << first.error().details();
  EXPECT_TRUE(is_id(*first));
  auto runs = keychain.runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].args, FIND);
  EXPECT_EQ(runs[1].args, add_args(*first));
  EXPECT_EQ(runs[2].args, FIND);
  for (const auto& run : runs) EXPECT_EQ(run.input, "");
  // The first star goes through the lock's guard to the optional, the second to the string. The
  // guard is a temporary, so the slot is unlocked again before the next get.
  EXPECT_EQ(**runtime::block_on(rt, slot.lock()), *first);

  // Held now: no further process runs.
  EXPECT_EQ(get(slot, store), *first);
  EXPECT_EQ(keychain.runs().size(), 3u);

  // A new launch finds the item and never writes.
  Slot next_launch;
  EXPECT_EQ(get(next_launch, store), *first);
  EXPECT_EQ(keychain.runs().size(), 4u);
}

TEST_F(IdsPreview, TheIdReadBackWinsOverTheOneMade) {
  StandIn keychain;
  // These lines run before the script's own save and exit, so the item holds KNOWN whatever ID was
  // passed, as if another copy had saved first.
  ids_test::make_security(keychain, "", "printf '%s' " + KNOWN + " > \"$item\"; exit 0");
  KeychainStore store(keychain.program);
  Slot slot;
  EXPECT_EQ(get(slot, store), KNOWN);
}

TEST_F(IdsPreview, StoredValuesOfTheWrongShapeFailEveryTimeAndAreNeverReplaced) {
  for (std::string stored : {std::string("0123456789ABCDEF0123456789ABCDEF"), KNOWN.substr(1),
                             KNOWN + "a", std::string("not an id")}) {
    StandIn keychain;
    ids_test::make_security(keychain);
    keychain.set_item(stored);
    KeychainStore store(keychain.program);
    Slot slot;
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto got = get(slot, store);
      ASSERT_FALSE(got.has_value()) << stored;
      EXPECT_EQ(got.error(), Problem::unexpected(SHAPE_DETAILS));
    }
    // One lookup for each attempt and no add. A failure held in the slot would give 1 run, and an
    // attempt to replace the value would give more than 2.
    EXPECT_EQ(keychain.runs().size(), 2u) << stored;
    EXPECT_EQ(keychain.item(), stored);
  }
}

TEST_F(IdsPreview, TrailingNewlineAndSpacesAreTrimmed) {
  StandIn keychain;
  ids_test::make_security(keychain);
  keychain.set_item("  " + KNOWN + "\n");  // the stand-in adds another newline
  KeychainStore store(keychain.program);
  Slot slot;
  EXPECT_EQ(get(slot, store), KNOWN);
}

TEST_F(IdsPreview, KeychainFailuresNameTheStep) {
  struct Case {
    std::string extra_find, extra_add;
    std::string details;
  };
  // The first case exits with a code and a message. The second kills its own shell, so there is no
  // exit code, shown as None, and nothing after the colon. The third claims success without
  // saving, so the lookup after the add misses.
  const Case cases[] = {
      {"echo 'security: SecKeychainItemCopyContent: User interaction is not allowed.' >&2; exit "
       "36",
       "",
       "reading this Mac's preview ID from the Keychain ended with Some(36): security: "
       "SecKeychainItemCopyContent: User interaction is not allowed."},
      {"kill -9 $$", "", "reading this Mac's preview ID from the Keychain ended with None: "},
      {"", "exit 0", "this Mac's preview ID was saved in the Keychain but couldn't be read back"},
  };
  for (const auto& c : cases) {
    StandIn keychain;
    ids_test::make_security(keychain, c.extra_find, c.extra_add);
    KeychainStore store(keychain.program);
    Slot slot;
    auto got = get(slot, store);
    ASSERT_FALSE(got.has_value()) << c.details;
    EXPECT_EQ(got.error(), Problem::unexpected(c.details));
    // Nothing is kept, so the next call starts again from the lookup.
    EXPECT_FALSE(runtime::block_on(rt, slot.lock())->has_value());
  }

  KeychainStore missing("/nonexistent/security");
  Slot slot;
  EXPECT_EQ(get(slot, missing).error(),
            Problem::unexpected("running /nonexistent/security: No such file or directory"));
}

// An ID the Keychain will not take is this run's own; the note says why, once.
TEST_F(IdsPreview, AnIdTheKeychainWillNotTakeIsThisRunsOwn) {
  StandIn keychain;
  ids_test::make_security(keychain, "",
                          "echo 'security: SecKeychainItemCreateFromContent: Write permissions "
                          "error.' >&2; exit 100");
  KeychainStore store(keychain.program);
  Slot slot;
  std::string note;
  auto got = runtime::block_on(rt, preview_id_in(slot, store, &note));
  ASSERT_TRUE(got.has_value()) << got.error().details();
  EXPECT_TRUE(is_id(*got));
  EXPECT_EQ(note,
            "this Mac's preview ID couldn't be kept in the Keychain, so this run uses one of its "
            "own (nothing to do about it): saving this Mac's preview ID in the Keychain: "
            "security: SecKeychainItemCreateFromContent: Write permissions error.");
  // find, add, and the look that would have found another copy's item.
  EXPECT_EQ(keychain.runs().size(), 3u);
  // The slot holds the run's own ID by now, so a second call writes no note and starts no process.
  std::string again;
  EXPECT_EQ(runtime::block_on(rt, preview_id_in(slot, store, &again)), *got);
  EXPECT_EQ(again, "");
  EXPECT_EQ(keychain.runs().size(), 3u);
}

TEST_F(IdsPreview, ConcurrentCallersMakeOneItem) {
  StandIn keychain;
  // The slow lookup keeps the first caller busy while the others arrive, so callers that didn't
  // wait for one another would add several items.
  ids_test::make_security(keychain, "sleep 0.1");
  KeychainStore store(keychain.program);
  Slot slot;
  constexpr int callers = 8;
  std::mutex m;
  std::vector<std::string> got;
  for (int i = 0; i < callers; ++i) {
    runtime::spawn(rt, preview_id_in(slot, store), [&](Result<std::string> id) {
      std::lock_guard lock(m);
      got.push_back(id ? *id : "failed: " + id.error().details());
    });
  }
  auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    {
      std::lock_guard lock(m);
      if (got.size() == callers || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  // The break above has already released the loop's guard; std::mutex can't be locked twice by one
  // thread.
  std::lock_guard lock(m);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(callers));
  for (const auto& id : got) EXPECT_EQ(id, got[0]);
  int adds = 0;
  for (const auto& run : keychain.runs()) adds += run.args[0] == "add-generic-password";
  EXPECT_EQ(adds, 1);
  // Lookup, add and read-back by one caller; the other seven get the ID from the slot.
  EXPECT_EQ(keychain.runs().size(), 3u);
}

TEST_F(IdsPreview, ASessionIdFromAFailingSourceIsItsProblemAndNothingIsKept) {
  Slot slot;
  EXPECT_EQ(runtime::block_on(rt, session_id_in(slot, "/nonexistent/urandom")).error(),
            Problem::unexpected("reading /dev/urandom: No such file or directory"));
  EXPECT_EQ(runtime::block_on(rt, session_id_in(slot, "/dev/null")).error(),
            Problem::unexpected("reading /dev/urandom: the source ended after 0 bytes"));
  // A failure leaves the slot empty, so the call below can still make an ID from the default
  // source.
  EXPECT_FALSE(runtime::block_on(rt, slot.lock())->has_value());
  auto made = runtime::block_on(rt, session_id_in(slot));
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(is_id(*made));
}

TEST_F(IdsPreview, SessionIdIsMadeOnceUnderItsLock) {
  Slot slot;
  constexpr int callers = 16;
  std::mutex m;
  std::set<std::string> seen;
  std::atomic<int> done = 0;
  for (int i = 0; i < callers; ++i) {
    runtime::spawn(rt, session_id_in(slot), [&](Result<std::string> id) {
      std::lock_guard lock(m);
      seen.insert(id ? *id : "failed");
      // Counted after the insert, so once done reaches 16 the set is complete and can be read
      // without the lock.
      ++done;
    });
  }
  while (done < callers) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(seen.size(), 1u);
  // Needed beside the size: 16 failures would also leave one entry, "failed".
  EXPECT_TRUE(is_id(*seen.begin()));
  // Cleared by a new interview: the next one differs.
  runtime::block_on(rt, slot.lock())->reset();
  auto next = runtime::block_on(rt, session_id_in(slot));
  ASSERT_TRUE(next.has_value());
  EXPECT_NE(*next, *seen.begin());
}

}  // namespace
