/*
 * Builds the shared objects, fills the context with them and only then creates the shell, whose
 * constructor already reads auth, realtime and localizations from it. Attaching the context to the
 * navigator key comes last. Tear-down starts by detaching the context, then the shell goes, and
 * only after it are the organisation provider and the realtime client disposed.
 */
#include "shell/sorvane_app.h"

#include "core/first_frame_gate.h"
#include "core/future.h"
#include "main.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "services/auth_service.h"
#include "services/realtime_service.h"
#include "shell/app_shell.h"
#include "theme/theme.h"

namespace sorvane {

SorvaneApp::SorvaneApp(std::optional<ServiceAddresses> addresses)
    : localizations_(lookupAppLocalizations(resolveAppLocale())),
      auth_(std::make_shared<AuthService>(platform().secureStore,
                                          addresses ? addresses->apiBaseUrl : std::string())) {
  applySvTheme(buildSvTheme(), platform().assetsPath);
  navigator_.setDismissName(localizations_->a11yDismiss());
  context_.navigator = &navigator_;
  context_.localizations = localizations_.get();
  context_.auth = auth_;
  context_.orgProvider = [this] {
    // Made on the first call and shared from then on, so its init is started at most once.
    if (!orgProvider_) {
      orgProvider_ = std::make_shared<OrgProvider>(auth_, platform().secureStore);
      detach(orgProvider_->init());
    }
    return orgProvider_;
  };
  detach(auth_->init());
  std::optional<RealtimeService::Endpoints> endpoints;
  if (addresses) {
    endpoints =
        RealtimeService::Endpoints{addresses->realtimeTicketUrl, addresses->realtimeSocketUrl};
  }
  realtime_ = std::make_shared<RealtimeService>(auth_, std::move(endpoints));
  realtimeStart_ = afterFirstFrame([this] { realtime_->start(); });
  context_.realtime = realtime_;
  shell_ = std::make_unique<AppShell>(context_);
  navigator_.setPage(shell_->widget());
  navigator_.widget().show_all();
  _navigatorKey().attach(&context_);
}

SorvaneApp::~SorvaneApp() {
  _navigatorKey().detach(&context_);
  shell_.reset();
  if (orgProvider_) orgProvider_->dispose();
  realtime_->dispose();
}

}  // namespace sorvane
