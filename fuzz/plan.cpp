// The plan the service writes: its approach and next steps, and the documents made from it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "preview/plan_doc/documents.hpp"
#include "preview/plan_doc/plan_json.hpp"
#include "preview/server/server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string output = std::string(reinterpret_cast<const char*>(data), size) + "\n200";
  const auto reply = preview::server::read_reply(output);
  if (!reply) return 0;
  const auto plan = preview::plan_doc::plan_from_json(reply->body);
  if (!plan) return 0;
  const auto back = preview::plan_doc::plan_from_json(preview::plan_doc::to_json(*plan));
  fuzz::require(back && *back == *plan, "an accepted plan reads back from its own JSON");
  // The document is made from it whatever it holds.
  const interview::Summary summary{"Title", "idea", "audience", "why", "feel", "platform", "done"};
  const auto markdown = preview::plan_doc::plan_markdown(summary, *plan, "2026-01-02");
  fuzz::check_document(markdown);
  return 0;
}
