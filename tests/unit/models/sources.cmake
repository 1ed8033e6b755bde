# Tests of the records built from the service's JSON; paths relative to this folder.
set(SORVANE_MODEL_TEST_SOURCES
  chart_page_data_test.cc
  dashboard_models_test.cc
  event_model_test.cc
  organization_test.cc
  realtime_event_test.cc
)
