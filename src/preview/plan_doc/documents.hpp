// The plan request text, the two Markdown documents, their date and their file names.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interview/interview.hpp"
#include "names/names.hpp"
#include "preview/plan_doc/written_plan.hpp"

namespace preview::plan_doc {

enum class Keep { plan, conversation };
// Its JSON names are also the word in each document's file name.
inline constexpr auto KEEPS =
    names::of<Keep>({{Keep::plan, "plan"}, {Keep::conversation, "conversation"}});

std::string plan_prompt(const interview::Summary& summary,
                        const std::vector<interview::Line>& transcript);

// The six summary rows, the approach and the numbered steps: what both documents share.
std::string plan_sections(const interview::Summary& summary, const WrittenPlan& plan);

std::string plan_markdown(const interview::Summary& summary, const WrittenPlan& plan,
                          std::string_view date);

std::string conversation_markdown(const interview::Summary& summary,
                                  const std::vector<interview::Line>& transcript,
                                  const std::optional<std::string>& name, const WrittenPlan& plan,
                                  std::string_view date);

// The UTC date YYYY-MM-DD of an instant; a clock before 1970 counts as 1970-01-01.
std::string date_of(std::chrono::system_clock::time_point when);
std::string today();

// "{title words} {word}.md", or "My app {word}.md" for a title without words. The words are
// shortened at a character so that the name, and every numbered name a save may make from it,
// fits in 255 bytes.
std::string file_name(const interview::Summary& summary, std::string_view word);

}  // namespace preview::plan_doc
