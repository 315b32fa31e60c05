# Shared AR: devices of one networking session localize into the host's space and see each
# other's poses (colocalization model, wire format, session and its factory).
list(APPEND TORV_ARPLATFORM_SOURCES
  sharedar/colocalizer.cpp sharedar/peer_state.cpp sharedar/rigid_alignment.cpp sharedar/shared_ar_messages.cpp
  sharedar/shared_ar_networking.cpp sharedar/shared_ar_networking_factory.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES
  sharedar/colocalizer_test.cpp sharedar/rigid_alignment_test.cpp sharedar/shared_ar_messages_test.cpp
  sharedar/shared_ar_networking_test.cpp)
list(APPEND TORV_ARPLATFORM_DEPS torv_net_device)
