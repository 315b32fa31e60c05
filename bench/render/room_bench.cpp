// What the camera picture of the living room costs on the software renderer, drawn as the AR
// background is drawn (straight into a 1080 × 1920 picture with the phone camera's look), from
// a view down at the floor and a view across the room, against the floor of an AR picture (the
// clear plus one full-screen pass of a camera image) measured in the same rounds:
//   as drawn           baked occlusion: flat textured faces with a texture of their own, other
//                      faces refined where their occlusion varies; bilinear textures
//   mipmapped          the same with the textures' mipmaps (what a picture drawn small uses)
//   vertex occlusion   every face refined where its occlusion varies, textured ones included
//                      (how the occlusion was baked before textured faces had their own texture)
//   unshaded meshes    the world's own meshes, no baked occlusion (what the room's shape costs)
// The cases take turns in each round, so a machine whose load changes affects them alike; each
// line gives the median over the rounds and its ratio to the floor's median.
//
//   torv_room_bench [--threads N] [--rounds R]     (LP_NUM_THREADS=N, default 1; R default 15)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "arplatform/ar_camera_background.h"
#include "arplatform/sim/baked_shading.h"
#include "arplatform/sim/world.h"
#include "bench/render/floor_passes.h"
#include "engine/render/gl.h"

namespace {

using namespace engine;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

size_t Triangles(const std::vector<DrawItem>& items) {
  size_t n = 0;
  for (const auto& item : items) n += item.mesh->triangleCount();
  return n;
}

// One item per object with `mesh(i)` and the object's own material.
template <typename MeshOf>
std::vector<DrawItem> ObjectItems(const arplatform::sim::World& world, MeshOf mesh) {
  std::vector<DrawItem> items;
  for (size_t i = 0; i < world.objects().size(); ++i) {
    const auto& o = world.objects()[i];
    auto material = o.unlit ? Material::Unlit(o.color, o.texture) : Material::Lit(o.color, o.texture);
    material->mainTextureScale = o.textureScale;
    items.push_back({mesh(i), Matrix4x4::identity(), material, 0});
  }
  return arplatform::ARCameraBackground::WithoutMipmaps(items);
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1, rounds = 15;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 < argc && std::strcmp(argv[i], "--threads") == 0) {
      threads = std::atoi(argv[i + 1]);
    } else if (i + 1 < argc && std::strcmp(argv[i], "--rounds") == 0) {
      rounds = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: torv_room_bench [--threads N] [--rounds R]\n");
      return 2;
    }
  }
  if (threads < 1 || threads > 64 || rounds < 1) {
    std::fprintf(stderr, "torv_room_bench: --threads must be 1 to 64 and --rounds at least 1\n");
    return 2;
  }
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  auto gfx = GraphicsContext::Create({.headless = true});
  torv::bench::FloorPasses floor(*gfx, 1080, 1920);
  auto world = arplatform::sim::World::Default();

  using arplatform::ARCameraBackground;
  const auto mipmapped = ARCameraBackground::BuildDrawItems(*world);
  const auto drawn = ARCameraBackground::WithoutMipmaps(mipmapped);
  // Baked as if no object had a texture: every face keeps its occlusion in vertex colours.
  auto untextured = arplatform::sim::EnvironmentDescription(world->description());
  for (auto& o : untextured.objects) o.texture = nullptr;
  const auto plain = arplatform::sim::BakeShadedObjects(*arplatform::sim::World::Create(untextured));
  const auto vertexOcclusion = ObjectItems(*world, [&](size_t i) { return plain[i][0].mesh; });
  const auto unshaded = ObjectItems(*world, [&](size_t i) { return world->objects()[i].mesh; });

  const CameraLook look{1.0f, 0.03f, 7};
  struct View {
    const char* name;
    RenderView view;
  };
  const float aspect = 1080.0f / 1920.0f;
  const View views[] = {
      {"down at the floor", RenderView::FromPose({-0.3f, 1.4f, -1.6f}, Quaternion::Euler(60, 0, 0), 62, aspect, 0.03f, 200)},
      {"across the room", RenderView::FromPose({0, 1.4f, -2.2f}, Quaternion::Euler(5, 20, 0), 62, aspect, 0.03f, 200)},
      {"by the sofa", RenderView::FromPose({1.6f, 0.8f, 2.45f}, Quaternion::Euler(8, -90, 0), 62, aspect, 0.03f, 200)},
  };
  struct Case {
    std::string name;
    std::function<void()> draw;
    std::vector<double> ms;
  };
  std::vector<Case> cases;
  cases.push_back({"floor (clear + camera image)", [&] { floor.Clear(); floor.CameraImage(); }, {}});
  for (const View& v : views) {
    auto add = [&](const char* what, const std::vector<DrawItem>& items) {
      cases.push_back({std::string(v.name) + ", " + what + " (" + std::to_string(Triangles(items)) + " triangles)",
                       [&, items] { floor.render.Render(floor.target, v.view, items, {true, Color::black(), &look}); },
                       {}});
    };
    add("as drawn", drawn);
    add("mipmapped", mipmapped);
    add("vertex occlusion", vertexOcclusion);
    add("unshaded meshes", unshaded);
  }
  for (auto& c : cases) {
    c.draw();
    glFinish();
  }
  for (int r = 0; r < rounds; ++r)
    for (auto& c : cases) {
      auto start = std::chrono::steady_clock::now();
      c.draw();
      glFinish();
      c.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  const double floorMs = Median(cases[0].ms);
  std::printf("The living room's camera picture at 1080x1920, LP_NUM_THREADS=%d, median of %d rounds\n", threads,
              rounds);
  for (const auto& c : cases)
    std::printf("  %-58s %7.2f ms  %5.2f x floor\n", c.name.c_str(), Median(c.ms), Median(c.ms) / floorMs);
  return 0;
}
