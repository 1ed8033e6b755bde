# The records built from the service's JSON; paths relative to app/.
set(SORVANE_MODELS_SOURCES
  models/app_user_model.cc
  models/chart_page_data.cc
  models/dashboard_stats.cc
  models/event_model.cc
  models/metric_model.cc
  models/opt_out_data.cc
  models/organization.cc
  models/project.cc
  models/realtime_event.cc
  models/record_fields.cc
  models/stream_model.cc
  models/widget_model.cc
)
