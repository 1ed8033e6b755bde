/*
 * Turns `auth` into a service's session and address, which needs AuthService's full definition.
 */
#include "ui/view_context.h"

#include "services/auth_service.h"

namespace sorvane {

std::shared_ptr<Session> ViewContext::serviceSession() const { return auth; }

const std::string& ViewContext::serviceBaseUrl() const { return auth->baseUrl(); }

}  // namespace sorvane
