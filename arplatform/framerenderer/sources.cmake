# The custom frame renderer: frame renderers and their factory, the render feature provider
# contract, the material with its depth features, and the depth processor for a render target.
list(APPEND TORV_ARPLATFORM_SOURCES
  framerenderer/ar_frame_renderer.cpp framerenderer/frame_renderer_material.cpp
  framerenderer/frame_renderer_service.cpp framerenderer/render_target_depth_processor.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES framerenderer/frame_renderer_test.cpp)
