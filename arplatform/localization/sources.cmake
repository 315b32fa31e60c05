# Visual localization: maps of mapped places, the positioning service (HTTP + JSON, cpp-httplib),
# its client, the localization event manager and attempt components, and directions to mapped places.
pkg_check_modules(httplib REQUIRED IMPORTED_TARGET cpp-httplib)
list(APPEND TORV_ARPLATFORM_SOURCES
  localization/vps_map.cpp localization/vps_index.cpp localization/place_retrieval.cpp localization/vps_map_builder.cpp localization/vps_localizer.cpp
  localization/vps_protocol.cpp localization/vps_service.cpp localization/http_request_parser.cpp
  localization/http_server.cpp localization/vps_server.cpp
  localization/vps_client.cpp localization/ar_localization_event_manager.cpp
  localization/ar_localization_attempt_manager.cpp localization/localization_problem.cpp
  localization/mapped_place_directions.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES
  localization/vps_map_test.cpp localization/vps_index_test.cpp localization/vps_localizer_test.cpp localization/vps_protocol_test.cpp
  localization/vps_service_test.cpp localization/vps_server_test.cpp localization/http_request_parser_test.cpp
  localization/ar_localization_test.cpp
  localization/localization_problem_test.cpp)
list(APPEND TORV_ARPLATFORM_DEPS PkgConfig::httplib fmt::fmt torv_net)
