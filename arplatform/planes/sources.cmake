# Plane display: the detected planes drawn as translucent outlined rectangles.
list(APPEND TORV_ARPLATFORM_SOURCES planes/ar_plane_display.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES planes/ar_plane_display_test.cpp)
