#include "networking/pong/court_fit.h"

#include <algorithm>
#include <cstdint>

#include "arplatform/semantic_channels.h"
#include "arplatform/sim/simulated_device.h"

using engine::Vector3;

namespace Korvel::TORVExamples::Pong {

namespace {
// Walls are looked for this high above the court: under window sills, over the plate.
constexpr float kRayHeight = 0.3f;
constexpr int kMaxSkips = 16;  // furniture passed through on the way to a wall
}  // namespace

CourtFit MeasureCourtFit(engine::Application& app, const arplatform::SharedARNetworking& session, Vector3 centre,
                         const PongTableSize& court) {
  CourtFit fit;
  auto* device = app.FindService<arplatform::sim::SimulatedDevice>();
  const auto& ar = session.arSession();
  if (device == nullptr || !device->hasWorld() || !ar) return fit;
  const auto& room = device->world();
  const engine::Matrix4x4& toRoom = ar->sessionToWorld();
  const Vector3 origin = toRoom.MultiplyPoint3x4(centre);
  const int wallChannel = arplatform::SemanticChannelIndex("wall");
  const uint32_t wall = wallChannel >= 0 ? 1u << wallChannel : 0u;
  // The distance to the nearest wall along `axis` (room space), passing through furniture.
  const auto clearRun = [&](Vector3 axis, float reach) {
    Vector3 from{origin.x, origin.y + kRayHeight, origin.z};
    float run = 0;
    for (int i = 0; i < kMaxSkips && run < reach; ++i) {
      arplatform::sim::WorldHit hit;
      if (!room.Raycast(from, axis, reach - run, hit)) return reach;
      run += hit.distance;
      if ((room.objects()[hit.object].channelMask & wall) != 0) return run;
      from = hit.point + axis * 0.001f;
      run += 0.001f;
    }
    return std::min(run, reach);
  };
  const Vector3 x = toRoom.MultiplyVector({1, 0, 0}).normalized();
  const Vector3 z = toRoom.MultiplyVector({0, 0, 1}).normalized();
  const float halfLength = PlateHalfLength(court);
  const float look = std::max(court.halfWidth, halfLength) + 1.0f;
  fit.known = true;
  fit.overPlusX = court.halfWidth - clearRun(x, look);
  fit.overMinusX = court.halfWidth - clearRun(x * -1.0f, look);
  fit.overPlusZ = halfLength - clearRun(z, look);
  fit.overMinusZ = halfLength - clearRun(z * -1.0f, look);
  return fit;
}

}  // namespace Korvel::TORVExamples::Pong
