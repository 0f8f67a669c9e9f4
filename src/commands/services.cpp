/*
 * Hands the question to the API layer, which judges by the app's services.
 */
#include "commands/services.hpp"

#include "api/config.hpp"

namespace zyphor::commands::services {

Result<bool> uses_demo_data(App& app) { return api::uses_local_services(app.services); }

}  // namespace zyphor::commands::services
