# Simulated phones as things in the room: their body and screen geometry and how another
# device's camera picture shows them.
list(APPEND TORV_ARPLATFORM_SOURCES phones/phone_drawing.cpp phones/phone_geometry.cpp phones/phone_service.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES phones/phone_drawing_test.cpp)
