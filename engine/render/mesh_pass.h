// Draws a list of DrawItems from a view into the bound framebuffer.
//
// Prepare() sorts and groups the items: occluders (DepthOnly) first, then opaque items nearest
// first (by the far side of their bounding sphere, so that large surfaces such as floors and
// walls come after what stands in front of them), items sharing mesh and material drawn as one
// instanced call; then blended items farthest first, one by one, without writing depth. Closed
// meshes seen from outside their bounds have their inward faces culled (see gpu_mesh_cache.h). Hidden
// materials, missing meshes and meshes with nothing drawable are skipped. The compositor draws the
// opaque part, may fill the background behind it, and then the blended part.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/vector3.h"
#include "engine/render/gl.h"
#include "engine/render/render_view.h"

namespace engine {

class GpuResources;
struct GpuMesh;

// How a camera picture looks: exposure multiplies the colour, noise adds grain of that amplitude
// (0 to 1), seed picks the grain pattern (the frame number keeps a run deterministic).
struct CameraLook {
  float exposure = 1.0f;
  float noise = 0.0f;
  uint32_t seed = 0;
};

// The light of a device's scene: one directional light and an ambient term.
struct LightSettings {
  // The direction the light travels (from the light into the scene).
  Vector3 direction = Vector3(0.35f, -1.0f, 0.55f).normalized();
  // A surface facing the light shows its full colour: ambient + colour reaches 1.
  Color color = Color(0.65f, 0.65f, 0.62f);
  Color ambient = Color(0.35f, 0.35f, 0.38f);
};

class MeshPass {
 public:
  MeshPass();
  ~MeshPass();
  MeshPass(const MeshPass&) = delete;
  MeshPass& operator=(const MeshPass&) = delete;

  // `objectIds`: the target has an object-id attachment to write.
  void Prepare(GpuResources& resources, const RenderView& view, std::span<const DrawItem> items, uint64_t epoch,
               bool objectIds);
  bool hasOccluders() const { return _occluders; }
  // Occluders only hide what is drawn after them: with this on (after Prepare), they are drawn
  // only within the screen bounds of the visible objects, and not at all without any. For
  // pictures whose depth nobody reads afterwards; id targets always get the whole occluder.
  void clipOccludersToContent(bool on) { _clipOccluders = on; }
  // The items drawn next are a camera picture with this look (until Prepare is called again).
  void cameraLook(const CameraLook& look) {
    _look = look;
    _cameraLook = true;
  }
  void DrawOpaque(GpuResources& resources, const LightSettings& light);
  void DrawBlended(GpuResources& resources, const LightSettings& light);
  // Prepare, DrawOpaque and DrawBlended in one; `look` set: a camera picture with that look.
  void Draw(GpuResources& resources, const LightSettings& light, const RenderView& view,
            std::span<const DrawItem> items, uint64_t epoch, bool objectIds, const CameraLook* look = nullptr);

 private:
  struct Instance {
    float model[16];
    float normal[9];
    uint32_t id;
  };
  struct Group {
    const GpuMesh* mesh;
    const Material* material;
    GLuint texture;
    GLenum cullWinding;  // 0: two-sided
    size_t first;
    size_t count;
  };
  void Begin();
  void DrawGroups(GpuResources& resources, const LightSettings& light, size_t begin, size_t end);

  RenderView _view;
  GLuint _instanceBuffer = 0;
  std::vector<Instance> _instances;
  std::vector<Group> _groups;
  size_t _opaqueEnd = 0;  // groups [0, _opaqueEnd) are occluders and opaque, the rest blended
  bool _occluders = false;
  bool _objectIds = false;
  bool _cameraLook = false;
  CameraLook _look;
  bool _clipOccluders = false;
  // The visible objects' bounds in normalised device coordinates (x0, y0, x1, y1); everywhere
  // when one reaches behind the camera; empty (x0 > x1) when there is none.
  float _content[4] = {1, 1, -1, -1};
};

}  // namespace engine
