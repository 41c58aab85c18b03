#include "preview/plan_doc/picker.hpp"

#include <glib.h>

namespace preview::plan_doc {

std::optional<std::filesystem::path> documents_folder() {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (folder == nullptr) return std::nullopt;
  return std::filesystem::path(folder);
}

}  // namespace preview::plan_doc
