#include "preview/plan_doc/picker.hpp"

#include <glib.h>

namespace preview::plan_doc {

std::optional<std::filesystem::path> documents_folder() {
  // A folder that isn't there would leave the folder window on an empty list.
  std::error_code error;
  const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents != nullptr && std::filesystem::is_directory(documents, error))
    return std::filesystem::path(documents);
  const gchar* home = g_get_home_dir();
  if (home != nullptr && std::filesystem::is_directory(home, error))
    return std::filesystem::path(home);
  return std::nullopt;
}

}  // namespace preview::plan_doc
