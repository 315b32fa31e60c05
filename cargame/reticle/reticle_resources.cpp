/*
 * Builds the reticle's visual as a scene template and keeps its labels in place on the screen.
 * LoadReticleResource returns the stored template if there is one; otherwise it assembles a root
 * with a ring, a centre dot and two texts, taking both flat meshes from RingMesh. Each text object
 * carries a ScreenAnchoredText, whose LateUpdate projects the object's position through the main
 * camera and rewrites the text's rectangle, font size and visibility.
 */
#include "cargame/reticle/reticle_resources.h"

#include <algorithm>
#include <cmath>

#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/application.h"

using namespace engine;

namespace {

// Used for the mesh and for the labels' clearWorldRadius alike, so the labels keep clear of the
// ring if its size changes.
constexpr float kRingOuterRadius = 0.1f;  // metres

// A flat ring lying in the x-z plane, facing +y: inner and outer radius in metres.
std::shared_ptr<Mesh> RingMesh(float inner, float outer, int segments) {
  auto mesh = std::make_shared<Mesh>();
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;
  std::vector<int> triangles;
  // Runs one step past the last segment to repeat the first pair of vertices at the full turn, so
  // the closing quad needs no wrap-around: 40 segments give 82 vertices. `segments` must be at
  // least 1, as it is a divisor.
  for (int i = 0; i <= segments; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
    float c = std::cos(a), s = std::sin(a);
    vertices.push_back({inner * c, 0, inner * s});
    vertices.push_back({outer * c, 0, outer * s});
    normals.push_back(Vector3::up());
    normals.push_back(Vector3::up());
  }
  for (int i = 0; i < segments; ++i) {
    // a and b are the inner and outer vertex at this angle, c and d those at the next; segment 0
    // gives the triangles 0, 1, 2 and 2, 1, 3.
    int a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
    triangles.insert(triangles.end(), {a, b, c, c, b, d});
  }
  mesh->SetVertices(vertices);
  mesh->SetNormals(normals);
  mesh->SetTriangles(triangles);
  return mesh;
}

}  // namespace

GameObject& LoadReticleResource(Scene& scene) {
  if (GameObject* existing = scene.FindTemplate("Reticle")) return *existing;
  GameObject* reticle = scene.CreateTemplate("Reticle");
  GameObject* ring = scene.CreateTemplate("ReticleRing");
  ring->transform().SetParent(&reticle->transform(), false);
  // Lifted 4 mm so that the ring does not flicker against the surface it lies on.
  ring->transform().localPosition({0, 0.004f, 0});
  ring->AddComponent<MeshFilter>()->sharedMesh = RingMesh(0.07f, kRingOuterRadius, 40);
  ring->AddComponent<MeshRenderer>()->material(Material::Unlit(Color(0.3f, 0.95f, 0.5f, 0.85f)));
  GameObject* dot = scene.CreateTemplate("ReticleDot");
  dot->transform().SetParent(&reticle->transform(), false);
  dot->transform().localPosition({0, 0.004f, 0});
  // With an inner radius of 0 the ring becomes a full disc; one triangle of each quad shrinks to
  // nothing.
  dot->AddComponent<MeshFilter>()->sharedMesh = RingMesh(0.0f, 0.015f, 16);
  dot->AddComponent<MeshRenderer>()->material(Material::Unlit(Color(1, 1, 1, 0.9f)));
  // The number ends just right of the ring's centre and its unit starts there, so "1.5 m" reads
  // as one label under the ring whatever the number's width.
  GameObject* overlay = scene.CreateTemplate("ReticleOverlay");
  overlay->transform().SetParent(&reticle->transform(), false);
  auto* text = overlay->AddComponent<Text>();
  text->rect = {0, 0, 200, 60};
  text->fontSize = 44;
  text->alignment = TextAnchor::MiddleRight;
  text->wordWrap = false;
  auto* anchor = overlay->AddComponent<ScreenAnchoredText>();
  anchor->text = Ref<Text>(text);
  // The offset moves the rectangle's centre: 4 - 100 = -96 puts the right edge, where the text
  // ends, 4 pixels right of the ring's centre.
  anchor->screenOffsetPixels = {4.0f - text->rect.width / 2, 40.0f};
  anchor->clearWorldRadius = kRingOuterRadius;
  GameObject* unitObject = scene.CreateTemplate("ReticleUnit");
  unitObject->transform().SetParent(&reticle->transform(), false);
  auto* unit = unitObject->AddComponent<Text>();
  unit->text = "m";
  unit->rect = {0, 0, 60, 60};
  unit->fontSize = 44;
  unit->alignment = TextAnchor::MiddleLeft;
  unit->wordWrap = false;
  auto* unitAnchor = unitObject->AddComponent<ScreenAnchoredText>();
  unitAnchor->text = Ref<Text>(unit);
  // 16 + 30 = 46 puts the left edge at 16, which leaves 12 pixels between the number and its unit.
  unitAnchor->screenOffsetPixels = {16.0f + unit->rect.width / 2, 40.0f};
  unitAnchor->clearWorldRadius = kRingOuterRadius;
  unitAnchor->showWith = Ref<Text>(text);
  return *reticle;
}

void ScreenAnchoredText::LateUpdate() {
  Text* label = text.get();
  Camera* camera = Camera::main(app());
  if (label == nullptr || camera == nullptr) return;
  // Taken once, before the sizes are overwritten below. Scaling the current values instead would
  // compound: at half scale a font of 44 would go to 22, then 11.
  if (!_base.taken) _base = {true, label->fontSize, label->rect.width, label->rect.height};
  const float width = static_cast<float>(app().input().screen().width);
  const float height = static_cast<float>(app().input().screen().height);
  // The smaller ratio wins, so a 540 × 1920 screen gives 0.5 and a font of 22.
  const float scale = std::min(width / 1080.0f, height / 1920.0f);
  label->fontSize = std::max(8, static_cast<int>(std::lround(static_cast<float>(_base.fontSize) * scale)));
  Vector3 screen = camera->WorldToScreenPoint(transform().position());
  if (clearWorldRadius > 0) {
    // Screen y grows upwards: the lower of the two points is the smaller y.
    Vector3 bottom = camera->WorldToScreenPoint(transform().position() - camera->transform().up() * clearWorldRadius);
    // Used only when the bottom point is in front of the camera, since a point behind it has no
    // meaningful place on screen. Taking the minimum means the label can only move down.
    if (bottom.z > 0) screen.y = std::min(screen.y, bottom.y);
  }
  const Text* with = showWith.get();
  label->enabled(screen.z > 0 && (with == nullptr || !with->text.empty()));
  const float w = _base.width * scale, h = _base.height * scale;
  // Turns the y that grows upwards into the rectangle's, which grows downwards. At scale 1 with
  // the point at (540, 960), the number's rectangle starts at x = 540 - 96 - 100 = 344 and y = 960
  // + 40 - 30 = 970.
  label->rect = {screen.x + screenOffsetPixels.x * scale - w / 2, height - screen.y + screenOffsetPixels.y * scale - h / 2,
                 w, h};
}
