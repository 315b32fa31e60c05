/*
 * Turns a list of draw items into instanced OpenGL draws in two stages. Prepare filters and sorts
 * the items, packs their per-instance data into one buffer and records groups, the opaque ones
 * first and the blended ones from _opaqueEnd on. DrawOpaque and DrawBlended then set depth and
 * blend state and hand their range to DrawGroups, which picks a program and issues at most one
 * draw per group. Prepare must come first, and opaque before blended, since blended surfaces are
 * tested against the depth already written. Draw runs the whole sequence.
 */
#include "engine/render/mesh_pass.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <tuple>
#include <utility>

#include "engine/render/gpu_resources.h"

namespace engine {

namespace {

// One static instance, so all items without a material share its address and can fall into the
// same group.
const Material& DefaultMaterial() {
  static const Material material;
  return material;
}

// An item that passed the filters, kept only while Prepare sorts. The key is a distance-based sort
// value, and a cullWinding of 0 means both faces are drawn.
struct Candidate {
  const DrawItem* item;
  const GpuMesh* mesh;
  const Material* material;
  float key;
  GLenum cullWinding;
};

// Distance of the near plane for a projection whose clip w is view z; -1 for other projections.
float NearPlane(const Matrix4x4& p) {
  // With clip z = A·z + B and clip w = z, the near plane is where z / w = -1, so z = B / (-1 - A).
  // For near 1 and far 3, A = 2 and B = -3, which gives -3 / -3 = 1.
  if (p(3, 2) != 1.0f || -1.0f - p(2, 2) == 0.0f) return -1.0f;
  return p(2, 3) / (-1.0f - p(2, 2));
}

constexpr float kOccluderSlopeOffset = 2.0f;
constexpr float kOccluderUnitsOffset = 64.0f;

// The first three columns of the matrix are the transformed axes, so their lengths are the scales.
// The largest is taken so that a bounding radius is not underestimated under uneven scaling:
// scales 1, 2 and 3 multiply it by 3.
float MaxScale(const Matrix4x4& m) {
  float sx = Vector3(m.m[0], m.m[1], m.m[2]).magnitude();
  float sy = Vector3(m.m[4], m.m[5], m.m[6]).magnitude();
  float sz = Vector3(m.m[8], m.m[9], m.m[10]).magnitude();
  return std::max({sx, sy, sz});
}

}  // namespace

MeshPass::MeshPass() { glGenBuffers(1, &_instanceBuffer); }

MeshPass::~MeshPass() { glDeleteBuffers(1, &_instanceBuffer); }

// Replaces everything recorded by an earlier call. The groups keep plain pointers to meshes and
// materials, so those must stay alive and in place until the draws are done; the items themselves
// are not referenced afterwards.
void MeshPass::Prepare(GpuResources& resources, const RenderView& view, std::span<const DrawItem> items,
                       uint64_t epoch, bool objectIds) {
  _view = view;
  _objectIds = objectIds;
  _cameraLook = false;
  _instances.clear();
  _groups.clear();
  _occluders = false;
  _clipOccluders = false;
  // Starts as an inverted rectangle, minimum 1 and maximum -1 in normalised device coordinates. It
  // stays inverted when no visible item adds a point, which DrawGroups reads as nothing to hide.
  _content[0] = _content[1] = 1.0f;
  _content[2] = _content[3] = -1.0f;
  const Matrix4x4 viewProj = view.projection * view.worldToCamera;
  // Grows the visible objects' bounds by a box's: its corners in front of the camera and the
  // points where its edges cross to behind it.
  auto addContent = [&](const DrawItem& item, const GpuMesh& mesh) {
    const Matrix4x4 toClip = viewProj * item.localToWorld;
    Vector4 corners[8];
    for (int c = 0; c < 8; ++c) {
      Vector3 p((c & 1) ? mesh.boundsMax.x : mesh.boundsMin.x, (c & 2) ? mesh.boundsMax.y : mesh.boundsMin.y,
                (c & 4) ? mesh.boundsMax.z : mesh.boundsMin.z);
      corners[c] = toClip * Vector4(p.x, p.y, p.z, 1.0f);
    }
    // Points with a smaller clip w are at or behind the camera, where dividing by w would flip or
    // blow up the coordinates.
    constexpr float kNear = 1e-3f;
    auto add = [&](const Vector4& clip) {
      _content[0] = std::min(_content[0], clip.x / clip.w);
      _content[1] = std::min(_content[1], clip.y / clip.w);
      _content[2] = std::max(_content[2], clip.x / clip.w);
      _content[3] = std::max(_content[3], clip.y / clip.w);
    };
    for (int c = 0; c < 8; ++c) {
      if (corners[c].w > kNear) add(corners[c]);
      // Axis takes the values 1, 2 and 4, one bit per box direction. Corners that already have the
      // bit are skipped, so each of the twelve edges is visited once.
      for (int axis = 1; axis < 8; axis <<= 1) {
        const int d = c | axis;
        if (d == c) continue;
        const Vector4 &a = corners[c], &b = corners[d];
        if ((a.w > kNear) == (b.w > kNear)) continue;
        // Finds where w reaches kNear along the edge: from w = -1 to w = 3, t = 1.001 / 4, about
        // 0.25.
        const float t = (kNear - a.w) / (b.w - a.w);
        add(Vector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, kNear));
      }
    }
  };
  std::vector<Candidate> opaque, blended;
  const float nearPlane = NearPlane(view.projection);
  for (const DrawItem& item : items) {
    if (!item.mesh) continue;
    const Material& m = item.material ? *item.material : DefaultMaterial();
    if (m.kind == MaterialKind::Hidden) continue;
    const GpuMesh* gpu = resources.meshes.Get(item.mesh, epoch);
    if (gpu == nullptr) continue;
    Vector3 centre = item.localToWorld.MultiplyPoint3x4(gpu->center);
    float distance = Vector3::Distance(centre, view.position);
    float radius = gpu->radius * MaxScale(item.localToWorld);
    // Outside the bounds (near plane included) only outward faces can show. A mirroring transform
    // turns the winding round.
    GLenum cull = 0;
    if (gpu->outwardWinding != 0 && nearPlane >= 0.0f && distance > radius + nearPlane) {
      // A negative determinant of the upper 3×3 part means the transform mirrors. A scale of (-1,
      // 1, 1) gives -1, so counter-clockwise outward faces become clockwise on screen.
      bool mirrored =
          item.localToWorld.m[0] *
                  (item.localToWorld.m[5] * item.localToWorld.m[10] - item.localToWorld.m[9] * item.localToWorld.m[6]) -
              item.localToWorld.m[4] *
                  (item.localToWorld.m[1] * item.localToWorld.m[10] - item.localToWorld.m[9] * item.localToWorld.m[2]) +
              item.localToWorld.m[8] *
                  (item.localToWorld.m[1] * item.localToWorld.m[6] - item.localToWorld.m[5] * item.localToWorld.m[2]) <
          0.0f;
      cull = mirrored ? (gpu->outwardWinding == GL_CCW ? GL_CW : GL_CCW) : gpu->outwardWinding;
    }
    if (m.visible()) addContent(item, *gpu);
    if (m.visible() && m.blended()) {
      blended.push_back({&item, gpu, &m, distance, cull});
    } else {
      // Occluders sort before everything opaque.
      float key = distance + radius;
      // Visible items have keys of 0 or more, while occluders map into [-1, 0) and keep their
      // nearest-first order: a key of 1 becomes -0.5 and a key of 3 becomes -0.25.
      opaque.push_back({&item, gpu, &m, m.visible() ? key : -1.0f / (1.0f + key), cull});
      _occluders = _occluders || !m.visible();
    }
  }
  // Stable sorting keeps items with equal keys in their input order, so coplanar or coincident
  // objects do not swap places between frames when the input order is unchanged.
  std::stable_sort(opaque.begin(), opaque.end(), [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
  std::stable_sort(blended.begin(), blended.end(),
                   [](const Candidate& a, const Candidate& b) { return a.key > b.key; });

  auto addInstance = [&](const DrawItem& item) {
    Instance instance{};
    std::copy(item.localToWorld.m.begin(), item.localToWorld.m.end(), instance.model);
    // Normals need the inverse transpose: under uneven scaling the model matrix itself would tilt
    // them away from the surface.
    Matrix4x4 normal = item.localToWorld.inverse().transpose();
    // Start of each of the first three columns in the column-major 4×4 matrix; the fourth float of
    // each is dropped.
    const int columns[3] = {0, 4, 8};
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) instance.normal[c * 3 + r] = normal.m[columns[c] + r];
    instance.id = item.objectId;
    _instances.push_back(instance);
  };
  auto textureOf = [&](const Material& m) {
    // A result of 0 makes DrawGroups choose the untextured program.
    return m.visible() && m.mainTexture ? resources.textures.Get(*m.mainTexture, epoch) : 0u;
  };

  // Opaque items sharing mesh and material become one instanced group, in order of their nearest member.
  std::map<std::tuple<const GpuMesh*, const Material*, GLenum>, size_t> groupOf;
  std::vector<std::vector<const DrawItem*>> members;
  for (const Candidate& c : opaque) {
    // Candidates arrive sorted, so a group takes its place when its nearest member is met. The
    // winding is part of the key because culling is set once per draw and cannot differ between
    // instances.
    auto [it, added] = groupOf.try_emplace({c.mesh, c.material, c.cullWinding}, _groups.size());
    if (added) {
      _groups.push_back({c.mesh, c.material, textureOf(*c.material), c.cullWinding, 0, 0});
      members.emplace_back();
    }
    members[it->second].push_back(c.item);
  }
  for (size_t g = 0; g < _groups.size(); ++g) {
    // Members are stored back to back so that one draw can cover them: groups of 3 and 2 items
    // start at instances 0 and 3.
    _groups[g].first = _instances.size();
    _groups[g].count = members[g].size();
    for (const DrawItem* item : members[g]) addInstance(*item);
  }
  _opaqueEnd = _groups.size();
  for (const Candidate& c : blended) {
    // Each blended item gets a group of its own, because merging items by material would break the
    // farthest-first order.
    _groups.push_back({c.mesh, c.material, textureOf(*c.material), c.cullWinding, _instances.size(), 1});
    addInstance(*c.item);
  }

  glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_instances.size() * sizeof(Instance)), _instances.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void MeshPass::Begin() {
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glCullFace(GL_BACK);
}

void MeshPass::DrawGroups(GpuResources& resources, const LightSettings& light, size_t begin, size_t end) {
  const Matrix4x4 viewProj = _view.projection * _view.worldToCamera;
  ShaderProgram* current = nullptr;
  // Uniform values stay with their program when another is used, so switching back and forth needs
  // no second upload. The id and look flags are fixed during the loop, which leaves texturing as
  // the only choice between programs.
  bool prepared[2] = {false, false};  // untextured, textured: the pass's uniforms are set
  glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
  for (size_t g = begin; g < end; ++g) {
    const Group& group = _groups[g];
    const Material& m = *group.material;
    const bool textured = group.texture != 0;
    ShaderProgram& p = resources.MeshProgram(textured, _objectIds, _cameraLook);
    if (&p != current) {
      p.Use();
      current = &p;
      if (!prepared[textured ? 1 : 0]) {
        prepared[textured ? 1 : 0] = true;
        p.Set("uViewProj", viewProj);
        p.Set("uLightDirection", light.direction.normalized());
        p.Set("uLightColor", Vector3{light.color.r, light.color.g, light.color.b});
        p.Set("uAmbient", Vector3{light.ambient.r, light.ambient.g, light.ambient.b});
        p.Set("uCameraPosition", _view.position);
        if (textured) p.Set("uTexture", 0);
        // The remainder stays below 65536, which a float holds exactly; a large seed would lose
        // its low bits.
        if (_cameraLook)
          p.Set("uLook", Vector3{_look.exposure, _look.noise, static_cast<float>(_look.seed % 65536u)});
      }
    }
    // Passes that write object ids are left unclipped, because there an occluder matters even
    // where nothing visible lies behind it.
    if (!m.visible() && _clipOccluders && !_objectIds) {
      // Only where visible objects can be drawn does an occluder hide anything.
      if (_content[0] >= _content[2] || _content[1] >= _content[3] || _content[2] < -1.0f || _content[0] > 1.0f ||
          _content[3] < -1.0f || _content[1] > 1.0f)
        continue;
      GLint viewport[4];
      glGetIntegerv(GL_VIEWPORT, viewport);
      // Maps [-1, 1] onto the viewport: 0 across a width of 800 with origin 0 gives pixel 400.
      auto pixel = [](float ndc, GLint origin, GLint size) {
        return origin + static_cast<GLint>(std::floor((std::clamp(ndc, -1.0f, 1.0f) * 0.5f + 0.5f) * size));
      };
      // The box is widened against rounding. The upper ends are exclusive, so + 2 keeps the pixel
      // itself and one more: pixel 400 gives an end of 402.
      const GLint x0 = std::max(viewport[0], pixel(_content[0], viewport[0], viewport[2]) - 1);
      const GLint y0 = std::max(viewport[1], pixel(_content[1], viewport[1], viewport[3]) - 1);
      const GLint x1 = std::min(viewport[0] + viewport[2], pixel(_content[2], viewport[0], viewport[2]) + 2);
      const GLint y1 = std::min(viewport[1] + viewport[3], pixel(_content[3], viewport[1], viewport[3]) + 2);
      glEnable(GL_SCISSOR_TEST);
      glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    const GLboolean colour = m.visible() ? GL_TRUE : GL_FALSE;
    // Occluders still write ids: an id target reports what is in front, seen or not.
    glColorMaski(0, colour, colour, colour, colour);
    // Occluders stand for real surfaces that virtual content is laid on (a board on the floor, a
    // poster on a wall): pushed back by a little more than their slope, a coplanar virtual
    // surface is in front of them at every viewing angle instead of fighting them.
    if (!m.visible()) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(kOccluderSlopeOffset, kOccluderUnitsOffset);
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // The outward winding is declared the front, so culling GL_BACK removes the faces that point
    // inwards.
    if (group.cullWinding != 0) {
      glEnable(GL_CULL_FACE);
      glFrontFace(group.cullWinding);
    } else {
      glDisable(GL_CULL_FACE);
    }
    glBindTexture(GL_TEXTURE_2D, group.texture);
    p.Set("uUVTransform",
          Vector4{m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x, m.mainTextureOffset.y});
    p.Set("uColor", m.color);
    p.Set("uLit", m.kind == MaterialKind::Lit ? 1 : 0);

    glBindVertexArray(group.mesh->vao);
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    // glDrawElementsInstanced starts at instance 0, so the group's first instance is reached by
    // shifting the attribute pointers. They are therefore set again for each group, even when the
    // mesh is the same.
    const size_t base = group.first * sizeof(Instance);
    for (GLuint c = 0; c < 4; ++c) {
      glEnableVertexAttribArray(4 + c);
      glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + offsetof(Instance, model) + c * 4 * sizeof(float)));
      // A divisor of 1 advances the attribute once per instance instead of once per vertex. The
      // matrix fills locations 4 to 7, one column each.
      glVertexAttribDivisor(4 + c, 1);
    }
    for (GLuint c = 0; c < 3; ++c) {
      glEnableVertexAttribArray(8 + c);
      glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + offsetof(Instance, normal) + c * 3 * sizeof(float)));
      glVertexAttribDivisor(8 + c, 1);
    }
    glEnableVertexAttribArray(11);
    // The integer form passes the id on unchanged, where glVertexAttribPointer would convert it to
    // float.
    glVertexAttribIPointer(11, 1, GL_UNSIGNED_INT, stride, reinterpret_cast<void*>(base + offsetof(Instance, id)));
    glVertexAttribDivisor(11, 1);
    glDrawElementsInstanced(GL_TRIANGLES, group.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(group.count));
  }
  // Puts the shared GL state back, so a colour mask or scissor box left by an occluder cannot
  // affect whatever is drawn or cleared next.
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void MeshPass::DrawOpaque(GpuResources& resources, const LightSettings& light) {
  if (_opaqueEnd == 0) return;
  Begin();
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  DrawGroups(resources, light, 0, _opaqueEnd);
}

// Depth is tested but not written: opaque surfaces hide blended ones, while blended ones do not
// cut each other out and mix in their sorted order.
void MeshPass::DrawBlended(GpuResources& resources, const LightSettings& light) {
  if (_opaqueEnd == _groups.size()) return;
  Begin();
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  DrawGroups(resources, light, _opaqueEnd, _groups.size());
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void MeshPass::Draw(GpuResources& resources, const LightSettings& light, const RenderView& view,
                    std::span<const DrawItem> items, uint64_t epoch, bool objectIds, const CameraLook* look) {
  Prepare(resources, view, items, epoch, objectIds);
  // Has to follow Prepare, which switches the camera look off.
  if (look != nullptr) cameraLook(*look);
  DrawOpaque(resources, light);
  DrawBlended(resources, light);
}

}  // namespace engine
