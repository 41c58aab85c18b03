// Saves into a small tmpfs of its own until the disk is full: in a mount namespace of its own, so
// nothing is mounted for anyone else. Exit 77 when this machine lets it mount nothing; otherwise
// it prints one line per step and exits 0.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "preview/plan_doc/save.hpp"

namespace {

constexpr int CANNOT_MOUNT = 77;

bool own_tmpfs(const std::filesystem::path& at) {
  // A user namespace first where the process is not root; root needs none.
  if (::geteuid() != 0 && ::unshare(CLONE_NEWUSER) != 0) return false;
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::filesystem::path folder = argv[1];
  if (!own_tmpfs(folder)) return CANNOT_MOUNT;

  // The disk is full but for a few hundred bytes.
  const std::string page(4096, 'x');
  const int filler = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  while (::write(filler, page.data(), 512) > 0) {
  }
  ::close(filler);
  ::truncate((folder / "filler").c_str(), 64 * 1024 - 8 * 1024);

  const std::string document(20000, 'd');
  const auto full = preview::plan_doc::save_new_file(folder, "My app plan.md", document);
  std::printf("full: %s\n", full ? "saved" : full.error().details().c_str());
  std::error_code ignored;
  std::printf("left: %s\n", std::filesystem::exists(folder / "My app plan.md") ? "yes" : "no");

  ::unlink((folder / "filler").c_str());
  const auto again = preview::plan_doc::save_new_file(folder, "My app plan.md", document);
  std::printf(
      "again: %s %zu\n", again ? again->filename().c_str() : again.error().details().c_str(),
      static_cast<std::size_t>(std::filesystem::file_size(folder / "My app plan.md", ignored)));
  return 0;
}
