// Feedback notes and error reports kept in one SQLite file in the data folder.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "service/body/body.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace service::store {

inline constexpr std::string_view FILE_NAME = "service.sqlite3";

class Store {
 public:
  // Creates the folder and the tables when they are missing.
  static std::expected<std::unique_ptr<Store>, std::string> open(
      const std::filesystem::path& folder);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The id the answer carries.
  std::expected<std::string, std::string> add(const body::Feedback& note);
  std::expected<std::string, std::string> add(const body::Report& report);

 private:
  Store() = default;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* add_feedback_ = nullptr;
  sqlite3_stmt* add_report_ = nullptr;
};

}  // namespace service::store
