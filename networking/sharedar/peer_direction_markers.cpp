#include "networking/sharedar/peer_direction_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/camera.h"
#include "engine/scene/application.h"
#include "engine/scene/transform.h"

using engine::Rect;
using engine::Vector2;
using engine::Vector3;

namespace Korvel::TORVExamples::Helpers {

namespace {

// The arrow of a screen direction (y down), in eight sectors starting at the right.
const char* Arrow(Vector2 d) {
  static const char* const kArrows[] = {"→", "↘", "↓", "↙", "←", "↖", "↑", "↗"};
  const float angle = std::atan2(d.y, d.x);  // 0 right, π/2 down
  int sector = static_cast<int>(std::lround(angle / (3.14159265f / 4.0f)));
  return kArrows[(sector + 8) % 8];
}

std::string Metres(float distance) {
  char text[24];
  std::snprintf(text, sizeof text, "%.1f m", distance);
  return text;
}

}  // namespace

void PeerDirectionMarkers::LateUpdate() {
  _markers.clear();
  const PeerIndicators* table = indicators ? indicators() : nullptr;
  engine::Camera* camera = engine::Camera::main(app());
  if (table == nullptr || camera == nullptr) return;
  const auto& screen = app().input().screen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  const engine::Matrix4x4 worldToCamera = camera->worldToCameraMatrix();
  const Vector3 eye = camera->transform().position();
  const float boxHeight = fontSize * 1.6f;

  table->ForEach([&](const arplatform::net::Peer& peer, const engine::GameObject& indicator) {
    const Vector3 p = indicator.transform().position();
    if (p == kIndicatorHiddenPosition) return;  // no pose yet
    const std::string label = peer.ToString(6) + "  " + Metres((p - eye).magnitude());
    const Vector3 local = worldToCamera.MultiplyPoint3x4(p);
    const Vector3 viewport = camera->WorldToViewportPoint(p);
    const Vector2 pixel{viewport.x * w, (1.0f - viewport.y) * h};
    const bool inView = local.z > 0 && pixel.x >= 0 && pixel.x <= w && pixel.y >= 0 && pixel.y <= h;

    Marker marker;
    marker.inView = inView;
    // Towards the peer as the camera sees it: the projected point when it is in front, the
    // camera-space direction when it is behind (a projection would mirror it).
    Vector2 d = local.z > 0 ? Vector2{pixel.x - 0.5f * w, pixel.y - 0.5f * h} : Vector2{local.x, -local.y};
    if (d.magnitude() < 1e-4f) d = {0.0f, 1.0f};
    marker.text = std::string(inView ? "↓" : Arrow(d)) + " " + label;
    // The arrow takes three bytes and one glyph.
    const float boxWidth = 0.62f * fontSize * static_cast<float>(marker.text.size() - 2) + 24.0f;
    if (inView) {
      // Just above the phone, pointing down at it.
      const float x = std::clamp(pixel.x - 0.5f * boxWidth, margin, std::max(margin, w - margin - boxWidth));
      const float y = std::clamp(pixel.y - boxHeight - 0.03f * h, margin, std::max(margin, h - margin - boxHeight));
      marker.rect = {x, y, boxWidth, boxHeight};
    } else {
      // Where the line from the screen's centre towards the peer meets the inset edge.
      d = d * (1.0f / d.magnitude());
      const float reachX = 0.5f * w - margin - 0.5f * boxWidth, reachY = 0.5f * h - margin - 0.5f * boxHeight;
      const float t = std::min(std::fabs(d.x) > 1e-6f ? reachX / std::fabs(d.x) : 1e9f,
                               std::fabs(d.y) > 1e-6f ? reachY / std::fabs(d.y) : 1e9f);
      const Vector2 centre{0.5f * w + d.x * t, 0.5f * h + d.y * t};
      marker.rect = {centre.x - 0.5f * boxWidth, centre.y - 0.5f * boxHeight, boxWidth, boxHeight};
    }
    _markers.push_back(std::move(marker));
  });
}

void PeerDirectionMarkers::Draw(engine::UIDrawList& list) const {
  for (const Marker& m : _markers) {
    list.Fill(m.rect, engine::Color(0.0f, 0.0f, 0.0f, 0.6f));
    list.Outline(m.rect, engine::Color(0.35f, 0.75f, 1.0f, 1.0f));
    list.Text(m.rect, m.text, static_cast<float>(fontSize), engine::Color::white(), engine::TextAnchor::MiddleCenter,
              false);
  }
}

std::string PeerDirectionMarkers::DisplayText() const {
  std::string text;
  for (const Marker& m : _markers) text += (text.empty() ? "" : "\n") + m.text;
  return text;
}

}  // namespace Korvel::TORVExamples::Helpers
