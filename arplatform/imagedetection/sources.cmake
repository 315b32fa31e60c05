# Image detection: reference images from JPEG data, image anchors, the detector (OpenCV ORB
# features, homography and planar pose) and the image-detection manager component.
list(APPEND TORV_ARPLATFORM_SOURCES
  imagedetection/ar_image_detection_manager.cpp imagedetection/ar_reference_image.cpp
  imagedetection/homography_refinement.cpp imagedetection/image_target_model.cpp imagedetection/image_tracking.cpp imagedetection/jpeg_reader.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES
  imagedetection/ar_reference_image_test.cpp
  imagedetection/image_tracking_test.cpp)
# Pixels of reference images are decoded by libjpeg-turbo, which stands up to hostile data.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
list(APPEND TORV_ARPLATFORM_DEPS PkgConfig::LIBJPEG)
