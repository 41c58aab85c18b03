// Where the preview ID is kept: the Keychain on macOS, the Secret Service or a file on Linux.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "preview/problem/problem.hpp"
#include "runtime/task.hpp"

namespace preview::ids {

inline constexpr std::string_view SERVICE = "com.orrinapp.preview";
inline constexpr std::string_view ACCOUNT = "mac-id";
inline constexpr std::string_view SECURITY = "/usr/bin/security";
inline constexpr std::string_view SECRET_TOOL = "/usr/bin/secret-tool";
inline constexpr std::string_view SECRET_LABEL = "Orrin Preview";
inline constexpr std::string_view ID_FILE = "mac-id";
// mkostemp's pattern for the ID file while it is written, beside it.
inline constexpr std::string_view TEMPORARY_ID_FILE = ".mac-id.XXXXXX";

inline constexpr std::string_view RUNNING_DETAILS = "running {}: {}";
inline constexpr std::string_view READING_FILE_DETAILS = "reading {}: {}";
// The ID file is one short line; anything else in its place is not read, nor waited on.
inline constexpr std::size_t ID_FILE_LIMIT = 4096;
inline constexpr std::string_view NOT_A_FILE = "not a regular file";
inline constexpr std::string_view TOO_LONG = "longer than 4096 bytes";

// The words of a store's problems: the Keychain's, or this computer's for the Linux stores.
struct StoreTexts {
  std::string_view reading_ended;  // "{}" exit code, "{}" the tool's error text
  std::string_view saving;
  std::string_view shape;
  std::string_view not_read_back;
  std::string_view run_only;  // the ID could not be kept; "{}" why
};

inline constexpr StoreTexts KEYCHAIN_TEXTS{
    "reading this Mac's preview ID from the Keychain ended with {}: {}",
    "saving this Mac's preview ID in the Keychain: {}",
    "the preview ID in this Mac's Keychain isn't in the expected shape",
    "this Mac's preview ID was saved in the Keychain but couldn't be read back",
    "this Mac's preview ID couldn't be kept in the Keychain, so this run uses one of its own "
    "(nothing to do about it): {}",
};
inline constexpr StoreTexts COMPUTER_TEXTS{
    "reading this computer's preview ID ended with {}: {}",
    "saving this computer's preview ID: {}",
    "the preview ID kept on this computer isn't in the expected shape",
    "this computer's preview ID was saved but couldn't be read back",
    "this computer's preview ID couldn't be kept, so this run uses one of its own (nothing to do "
    "about it): {}",
};

inline constexpr std::string_view READING_ENDED_DETAILS = KEYCHAIN_TEXTS.reading_ended;
inline constexpr std::string_view SAVING_DETAILS = KEYCHAIN_TEXTS.saving;
inline constexpr std::string_view SHAPE_DETAILS = KEYCHAIN_TEXTS.shape;
inline constexpr std::string_view NOT_READ_BACK_DETAILS = KEYCHAIN_TEXTS.not_read_back;

class IdStore {
 public:
  virtual ~IdStore() = default;
  // The stored value as it is kept (not yet trimmed or checked), or none when there is no item.
  virtual runtime::Task<Result<std::optional<std::string>>> find() = 0;
  virtual runtime::Task<Result<void>> add(std::string id) = 0;
  virtual const StoreTexts& texts() const { return KEYCHAIN_TEXTS; }
};

// The login Keychain through /usr/bin/security (exit 44: no such item).
class KeychainStore final : public IdStore {
 public:
  explicit KeychainStore(std::string program = std::string(SECURITY));
  runtime::Task<Result<std::optional<std::string>>> find() override;
  runtime::Task<Result<void>> add(std::string id) override;

 private:
  std::string program_;
};

// The Secret Service through secret-tool; the ID goes on standard input, never in the arguments.
class SecretServiceStore final : public IdStore {
 public:
  // No session bus or no keyring daemon answered.
  struct Unreachable {
    std::string text;
  };

  explicit SecretServiceStore(std::string program = std::string(SECRET_TOOL));
  runtime::Task<Result<std::optional<std::string>>> find() override;
  runtime::Task<Result<void>> add(std::string id) override;

  // find, telling a Secret Service that cannot be reached at all apart from other failures.
  runtime::Task<std::variant<Result<std::optional<std::string>>, Unreachable>> look();
  const StoreTexts& texts() const override { return COMPUTER_TEXTS; }

 private:
  std::string program_;
};

// The file mac-id in the settings folder, mode 0600, appearing whole or not at all.
class FileStore final : public IdStore {
 public:
  explicit FileStore(std::filesystem::path folder);
  runtime::Task<Result<std::optional<std::string>>> find() override;
  runtime::Task<Result<void>> add(std::string id) override;

  const std::filesystem::path& path() const { return path_; }
  const StoreTexts& texts() const override { return COMPUTER_TEXTS; }

 private:
  std::filesystem::path path_;
};

// Linux: the Secret Service, or the file where no Secret Service can be reached. A file made
// once keeps being used, so the ID stays the same when a keyring appears later.
class LinuxStore final : public IdStore {
 public:
  LinuxStore(std::filesystem::path folder, std::string secret_tool = std::string(SECRET_TOOL));
  runtime::Task<Result<std::optional<std::string>>> find() override;
  runtime::Task<Result<void>> add(std::string id) override;
  const StoreTexts& texts() const override { return COMPUTER_TEXTS; }

 private:
  SecretServiceStore secret_;
  FileStore file_;
  std::atomic<bool> use_file_ = false;
};

// This platform's store; folder is the settings folder.
std::shared_ptr<IdStore> platform_store(std::filesystem::path folder);

}  // namespace preview::ids
