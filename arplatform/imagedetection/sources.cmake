# Image detection: reference images from JPEG data, image anchors, the detector (OpenCV ORB
# features, homography and planar pose) and the image-detection manager component.
list(APPEND TORV_ARPLATFORM_SOURCES
  imagedetection/ar_image_detection_manager.cpp imagedetection/ar_reference_image.cpp
  imagedetection/homography_refinement.cpp imagedetection/image_target_model.cpp imagedetection/image_tracking.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES
  imagedetection/ar_reference_image_test.cpp
  imagedetection/image_tracking_test.cpp)
