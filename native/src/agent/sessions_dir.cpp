/*
 * Joins the app data directory with "/sessions", passing its failure text through.
 */
#include "agent/sessions_dir.h"

namespace tolvo {

Result<std::string> sessions_dir(const App& app) {
  auto data = app.app_data_dir();
  if (!data) return fail(data.error());
  return *data + "/sessions";
}

}  // namespace tolvo
