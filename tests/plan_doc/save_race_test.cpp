/*
 * Lets eight threads save under one name at once, twenty times over, and checks that each gets its
 * own file with its own text.
 */
#include <barrier>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "preview/plan_doc/save.hpp"
#include "support/stand_in.hpp"

namespace {

using preview::plan_doc::save_new_file;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Saves at the same moment into one folder each get a file of their own.
TEST(SaveNewFile, SavesRacingIntoOneFolder) {
  constexpr int SAVES = 8;
  for (int round = 0; round < 20; ++round) {
    TempDir folder;
    write_file(folder / "My app plan.md", "kept");
    // Holds the threads until all eight have arrived, so the saves really overlap.
    std::barrier start(SAVES);
    std::vector<std::filesystem::path> paths(SAVES);
    std::vector<std::thread> threads;
    for (int i = 0; i < SAVES; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        auto saved = save_new_file(folder.path(), "My app plan.md", "save " + std::to_string(i));
        // A failed save leaves its path empty, and the content check below then fails.
        if (saved) paths[i] = *saved;
      });
    for (auto& thread : threads) thread.join();

    std::set<std::filesystem::path> distinct(paths.begin(), paths.end());
    ASSERT_EQ(distinct.size(), static_cast<std::size_t>(SAVES));
    for (int i = 0; i < SAVES; ++i)
      EXPECT_EQ(read_file(paths[i]).value_or(""), "save " + std::to_string(i));
    EXPECT_EQ(read_file(folder / "My app plan.md").value_or(""), "kept");
    // Eight saves and the file that was there first make nine; a leftover temporary file would
    // raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), SAVES + 1);
  }
}

}  // namespace
