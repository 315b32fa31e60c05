// GLSL 3.30 sources of the renderer's programs (see shader_sources.cpp for each one's inputs).
#pragma once

#include <string>

namespace engine::shaders {

// Meshes: position, normal, uv and colour attributes at locations 0 to 3, per-instance model
// matrix (4 to 7), normal matrix (8 to 10) and object id (11); colour to output 0 and, in the
// object-id variant, the object id to output 1.
extern const char* const kMeshVertex;
std::string MeshFragment(bool textured, bool objectIds, bool cameraLook = false);
// A screen-filling triangle from gl_VertexID alone (no vertex buffer) at ndc depth uNdcDepth;
// vScreenUV has its origin at the bottom-left corner, vTextureUV is (uScreenToTexture * (vScreenUV, 0, 1)).xy.
extern const char* const kFullscreenVertex;
extern const char* const kGradientFragment;
extern const char* const kBackgroundFragment;
extern const char* const kDepthFromMetresFragment;
// Dear ImGui vertices: 2D position, uv, packed colour.
extern const char* const kImGuiVertex;
extern const char* const kImGuiFragment;
// Coloured lines and solid boxes of the debug overlay.
extern const char* const kColorVertex;
extern const char* const kColorFragment;

}  // namespace engine::shaders
