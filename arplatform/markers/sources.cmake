# Marker codes: metadata records and their byte layout, Base64, QR codes through ZXing.
find_package(ZXing REQUIRED)
list(APPEND TORV_ARPLATFORM_SOURCES markers/base64.cpp markers/basic_metadata_serializer.cpp
     markers/marker_metadata.cpp markers/qr_code.cpp markers/code_pose.cpp markers/barcode_display.cpp markers/marker_geometry.cpp markers/marker_frame_scanner.cpp markers/marker_colocalization.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES markers/marker_codes_test.cpp markers/qr_code_test.cpp markers/barcode_display_test.cpp markers/marker_geometry_test.cpp markers/marker_colocalization_test.cpp)
list(APPEND TORV_ARPLATFORM_DEPS ZXing::ZXing torv_net)
