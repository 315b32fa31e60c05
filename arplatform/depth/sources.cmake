# Depth displays: the colour map of depth views.
list(APPEND TORV_ARPLATFORM_SOURCES depth/depth_color_map.cpp)
