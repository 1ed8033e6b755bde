# Tests of the HTTP client, the REST gateway and the domain services against an
# in-process server, and of the service addresses and the minimum-version
# rule; paths relative to this folder.
set(SORVANE_SERVICE_TEST_SOURCES
  api_service_test.cc
  config_test.cc
  dashboard_services_test.cc
  event_service_test.cc
  force_update_state_test.cc
  http_client_test.cc
  notification_service_test.cc
  org_service_test.cc
  realtime_service_test.cc
  update_service_test.cc
  user_records_test.cc
)
