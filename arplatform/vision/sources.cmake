# Image services shared by the platform: CPU camera pictures of the simulated world and ORB
# features (OpenCV core, imgproc, features2d; calib3d for poses from points).
find_package(OpenCV REQUIRED COMPONENTS core imgproc features2d calib3d)
list(APPEND TORV_ARPLATFORM_SOURCES vision/camera_image.cpp vision/image_features.cpp vision/opencv_threads.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES vision/camera_image_test.cpp vision/opencv_threads_test.cpp)
list(APPEND TORV_ARPLATFORM_DEPS opencv_core opencv_imgproc opencv_features2d opencv_calib3d)
