// The plan commands: writing the plan, saving or copying a document, opening the waitlist page.
#pragma once

#include <string_view>

#include "preview/call/command.hpp"

namespace preview::plan_doc {

inline constexpr std::string_view PLAN_PATH = "/v1/plan";
inline constexpr std::string_view PLAN_MEMBER = "plan";
inline constexpr std::string_view PLAN_TOO_EARLY =
    "the plan was asked for before the read-back was agreed";
inline constexpr std::string_view PLAN_WRONG_SHAPE = "the plan was not in the agreed shape: {}: {}";
inline constexpr std::string_view PLAN_EMPTY = "the plan came back empty";
inline constexpr std::string_view FILE_TOO_EARLY =
    "the file was asked for before the plan was written";
inline constexpr std::string_view FOLDER_WINDOW_FAILED = "the folder window: {}";
inline constexpr std::string_view FOLDER_NOT_A_PATH = "the folder picked: {}";
inline constexpr std::string_view WRITING_FAILED = "writing the file: {}";
inline constexpr std::string_view CLIPBOARD_FAILED = "the clipboard: {}";
inline constexpr std::string_view SAVE_PLAN_TITLE = "Choose where to save your plan";
inline constexpr std::string_view SAVE_CONVERSATION_TITLE = "Choose where to save the conversation";

runtime::Task<Result<nlohmann::ordered_json>> write_plan(call::Call call);
runtime::Task<Result<nlohmann::ordered_json>> save_file(call::Call call);
// The document save_file would write, byte for byte, put on the clipboard.
runtime::Task<Result<nlohmann::ordered_json>> copy_document(call::Call call);
runtime::Task<Result<nlohmann::ordered_json>> open_waitlist(call::Call call);

}  // namespace preview::plan_doc
