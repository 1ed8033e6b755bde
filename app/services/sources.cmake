# The HTTP client, the REST gateway and the domain services, with the service
# addresses (config.cc, which needs the SORVANE_* compile definitions); paths
# relative to app/.
set(SORVANE_SERVICES_SOURCES
  config.cc
  services/api_service.cc
  services/body_text.cc
  services/chart_service.cc
  services/dashboard_service.cc
  services/event_service.cc
  services/force_update_state.cc
  services/http_client.cc
  services/metric_service.cc
  services/notification_payload.cc
  services/object_url.cc
  services/notification_rate.cc
  services/notification_service.cc
  services/org_service.cc
  services/realtime_service.cc
  services/reconnect_backoff.cc
  services/user_records.cc
  services/update_feed.cc
  services/update_service.cc
  services/url_encoding.cc
  services/user_service.cc
  services/wake_watcher.cc
  services/widget_service.cc
)
