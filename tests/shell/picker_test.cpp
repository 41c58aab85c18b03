// The folder window of a save, answered the way a person would answer it.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "glib_raii/owned.hpp"
#include "harness.hpp"
#include "preview/shell/folder_picker.hpp"
#include "preview/shell/web_view.hpp"
#include "preview/shell/window.hpp"
#include "support/stand_in.hpp"

namespace {

using namespace shell_test;
using Answer = std::expected<preview::plan_doc::Pick, std::string>;

// Walks GTK's list of top-level windows and stops at the first visible chooser dialog. The list
// itself is freed here, but the widget returned is borrowed, and it is null when no chooser is
// showing.
GtkWidget* open_chooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* at = windows; at && !found; at = at->next) {
    auto* window = GTK_WIDGET(at->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(window)) found = window;
  }
  g_list_free(windows);
  return found;
}

// Member order matters: start is read from folder, so folder comes first. The destructor's body
// runs before the members go, so picker and shown still exist while a pending pick is being ended.
struct Picking {
  test_support::TempDir folder;
  std::filesystem::path start = folder.path();
  std::unique_ptr<Shown> shown;
  std::unique_ptr<preview::shell::GtkFolderPicker> picker;
  std::future<Answer> answer;

  Picking() {
    shown = std::make_unique<Shown>(preview::shell::make_web_view(test_context()));
    picker = std::make_unique<preview::shell::GtkFolderPicker>(
        preview::shell::ShellWindow::make(shown->view));
  }
  ~Picking() {
    // Never leave a worker blocked on an open folder window.
    if (answer.valid()) {
      // The chooser may not be up yet when this begins, so each pass looks for it again before
      // cancelling. After wait() has taken an answer the future is no longer valid and this is
      // skipped.
      spin_until([&] {
        if (GtkWidget* chooser = open_chooser()) {
          gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        }
        return answer.wait_for(0s) == std::future_status::ready;
      });
    }
  }

  // Asks from a worker thread, as a save does, and waits for the folder window to show.
  GtkWidget* ask() {
    // std::launch::async forces a real thread. A deferred task would not start until get(), and
    // wait_for would never report it ready.
    answer =
        std::async(std::launch::async, [this] { return picker->pick("Save the plan", start); });
    GtkWidget* chooser = nullptr;
    // The predicate stores what it finds, so chooser stays null if no window comes, which the
    // tests assert on.
    spin_until([&] { return (chooser = open_chooser()) != nullptr; });
    return chooser;
  }
  Answer wait() {
    // When this gives up, the future stays valid and the destructor still cancels the open
    // chooser.
    if (!spin_until([&] { return answer.wait_for(0s) == std::future_status::ready; })) {
      return std::unexpected(std::string("no answer came"));
    }
    return answer.get();
  }
};

TEST(FolderPicker, OpensWhereAskedAndGivesTheChosenFolder) {
  Picking picking;
  GtkWidget* chooser = picking.ask();
  ASSERT_NE(chooser, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Save the plan");
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)),
            GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(picking.shown->view))));
  // The folder is read in the background before the chooser says where it is.
  std::string current;
  spin_until([&] {
    // GTK returns a newly allocated path, or null while the folder is not known yet, so null means
    // try again.
    const glib_raii::Text path(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)));
    if (!path) return false;
    current = path.get();
    return true;
  });
  EXPECT_EQ(current, picking.start.string());

  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  Answer answer = picking.wait();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(*answer));
  EXPECT_EQ(std::get<std::filesystem::path>(*answer), picking.start);
}

TEST(FolderPicker, ClosingTheFolderWindowOrTheAppsWindowCancels) {
  Picking picking;
  GtkWidget* chooser = picking.ask();
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  Answer cancelled = picking.wait();
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_TRUE(std::holds_alternative<preview::plan_doc::Cancelled>(*cancelled));

  ASSERT_NE(picking.ask(), nullptr);
  // The window goes while the chooser is still open. The waiting pick must then end as Cancelled,
  // which is a value and not an error.
  picking.shown.reset();
  Answer gone = picking.wait();
  ASSERT_TRUE(gone.has_value());
  EXPECT_TRUE(std::holds_alternative<preview::plan_doc::Cancelled>(*gone));

  // With the window gone there is nothing to ask over.
  Answer refused = picking.picker->pick("Save the plan", picking.start);
  // This pick ran on the test's own thread, so it has to return without waiting for a chooser. It
  // gives an error, unlike the cancel above.
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), preview::shell::WINDOW_CLOSED);
}

}  // namespace
