// Localization cost and accuracy as the service holds more places, on one core.
//   60 test pictures of the living room's sofa from poses that are none of its map's own
//   viewpoints (seeded, the same every run), each sent as a device sends it (its features);
//   CPU time per request (the service's whole handling of the body, on this thread, OpenCV on
//   one thread), position error against the true pose, and whether it localized:
//     - "every point": the sofa map without its index (each feature compared with every point,
//       as before maps carried one);
//     - "indexed": the same map with its index;
//     - "20 places, any": 20 maps loaded (the room's two places and 18 more around the room)
//       and each request asking for any place; the place chosen must be the sofa's.
// Goals: indexed p50 <= 50 ms of CPU; error p50 <= 1 cm and p90 no worse than every point;
// 60 of 60 localized; 20 places p50 <= 1.3 x indexed, the right place for every picture.
// Usage: localization_scaling_bench [PICTURES]   (default 60)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "arplatform/localization/vps_client.h"
#include "arplatform/localization/vps_map_builder.h"
#include "arplatform/localization/vps_service.h"
#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/world.h"
#include "arplatform/vision/camera_image.h"

using namespace arplatform;
using namespace arplatform::localization;
using engine::Matrix4x4;
using engine::Vector3;

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

const sim::MappedPlace& Place(const sim::World& world, const std::string& identifier) {
  for (const auto& place : world.description().places)
    if (place.identifier == identifier) return place;
  std::fprintf(stderr, "the room has no place %s\n", identifier.c_str());
  std::exit(1);
}

struct Picture {
  std::string body;     // the request as a device sends it, for the sofa's map
  std::string anyBody;  // the same, for any place
  Matrix4x4 trueCameraToMap;
};

std::vector<Picture> Pictures(const sim::World& world, const sim::MappedPlace& sofa, int count) {
  std::mt19937 random(11);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  const Matrix4x4 worldToMap = Matrix4x4::TRS(sofa.position, sofa.rotation, Vector3::one()).inverse();
  std::vector<Picture> out;
  while (static_cast<int>(out.size()) < count) {
    const Vector3 eye(uniform(-1.2f, 0.6f), uniform(1.2f, 1.6f), uniform(0.5f, 1.4f));
    const Vector3 target = sofa.position + Vector3(uniform(-0.3f, 0.3f), uniform(-0.2f, 0.2f), 0.0f);
    sim::CameraPose pose{eye};
    if (!sim::CameraPose::LookAngles(eye, target, pose.yaw, pose.pitch)) continue;
    pose.roll = uniform(-5.0f, 5.0f);
    LocalizeRequest request;
    request.mapIdentifier = sofa.identifier;
    request.intrinsics = vision::PinholeIntrinsics::FromVerticalFov(uniform(58.0f, 64.0f), 360, 640);
    vision::CameraImage image;
    static engine::TaskPool pictures(4);
    vision::RenderCameraImage(world, pose.matrix(), request.intrinsics, image, false, 30.0f, pictures);
    request.features = vision::ExtractFeatures(image.gray.data(), 360, 640);
    Picture p;
    p.body = EncodeLocalizeRequest(request);
    request.mapIdentifier = kAnyPlace;
    p.anyBody = EncodeLocalizeRequest(request);
    p.trueCameraToMap = worldToMap * pose.matrix();
    out.push_back(std::move(p));
  }
  return out;
}

// 18 places around the room away from the sofa: where rays from the room's middle meet a
// surface, a little in front of it.
std::vector<sim::MappedPlace> GeneratedPlaces(const sim::World& world, const sim::MappedPlace& sofa, size_t count) {
  std::vector<sim::MappedPlace> places;
  const Vector3 centre(0.0f, 1.2f, 0.0f);
  for (float pitch : {0.0f, 25.0f, -20.0f, 45.0f})
    for (int step = 0; step < 36 && places.size() < count; ++step) {
      const float yaw = static_cast<float>(step) * 10.0f + pitch;
      const Vector3 direction = sim::CameraPose{centre, yaw, pitch}.forward();
      sim::WorldHit hit;
      if (!world.Raycast(centre, direction, 20.0f, hit) || hit.distance < 0.8f) continue;
      const Vector3 at = centre + direction * (hit.distance - 0.3f);
      bool near = (at - sofa.position).magnitude() < 2.0f;
      for (const auto& p : places) near = near || (at - p.position).magnitude() < 1.0f;
      if (near) continue;
      sim::MappedPlace place;
      place.identifier = "generated_" + std::to_string(places.size() + 1);
      place.position = at;
      place.rotation = engine::Quaternion::identity();
      place.radius = 1.5f;
      places.push_back(place);
    }
  return places;
}

struct Figures {
  std::vector<double> cpu, error;
  int localized = 0, rightPlace = 0;
  std::vector<std::string> failures;
};

Figures Run(const VpsService& service, const std::vector<Picture>& pictures, bool any) {
  Figures f;
  for (const Picture& p : pictures) {
    const double start = ThreadCpuMs();
    VpsReply reply = service.Handle("POST", "/v1/localize", any ? p.anyBody : p.body);
    f.cpu.push_back(ThreadCpuMs() - start);
    VpsCallResult result = ReadVpsReply(reply.status, reply.body);
    if (result.kind != VpsCallResult::Kind::Answered || !result.response.localized) {
      f.failures.push_back(result.kind == VpsCallResult::Kind::Answered
                               ? result.response.reason + ": " + result.response.message
                               : result.error);
      continue;
    }
    ++f.localized;
    if (result.response.mapIdentifier == "living_room_sofa") ++f.rightPlace;
    f.error.push_back((result.response.position - p.trueCameraToMap.GetPosition()).magnitude() * 100.0);
  }
  return f;
}

void Print(const char* name, const Figures& f, size_t pictures) {
  std::printf("  %-16s CPU p50 %6.1f ms  p90 %6.1f ms   error p50 %5.2f cm  p90 %5.2f cm   localized %d of %zu",
              name, Percentile(f.cpu, 0.5), Percentile(f.cpu, 0.9), Percentile(f.error, 0.5),
              Percentile(f.error, 0.9), f.localized, pictures);
  std::printf("   sofa chosen %d\n", f.rightPlace);
  for (const auto& why : f.failures) std::printf("    not localized: %s\n", why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  cv::setNumThreads(1);
  auto world = sim::World::Default();
  const sim::MappedPlace& sofa = Place(*world, "living_room_sofa");
  std::printf("Building maps and %d test pictures...\n", count);
  std::fflush(stdout);
  auto sofaMap = MapOfPlace(world, sofa.identifier);
  auto windowMap = MapOfPlace(world, "living_room_window");
  std::vector<std::future<std::shared_ptr<const VpsMap>>> building;
  for (const auto& place : GeneratedPlaces(*world, sofa, 18))
    building.push_back(std::async(std::launch::async, [&world, place] {
      return std::make_shared<const VpsMap>(BuildVpsMap(*world, place));
    }));
  const std::vector<Picture> pictures = Pictures(*world, sofa, count);

  VpsService everyPoint, indexed, many;
  auto unindexed = std::make_shared<VpsMap>(*sofaMap);
  unindexed->index = VpsIndex();
  everyPoint.AddMap(unindexed);
  indexed.AddMap(sofaMap);
  many.AddMap(sofaMap);
  many.AddMap(windowMap);
  for (auto& b : building) many.AddMap(b.get());

  std::printf("\nLocalization against the sofa map (%zu points), one core, %d pictures\n", sofaMap->size(), count);
  const Figures brute = Run(everyPoint, pictures, false);
  const Figures fast = Run(indexed, pictures, false);
  const Figures manyPlaces = Run(many, pictures, true);
  Print("every point", brute, pictures.size());
  Print("indexed", fast, pictures.size());
  char label[32];
  std::snprintf(label, sizeof label, "%zu places, any", many.Maps().size());
  Print(label, manyPlaces, pictures.size());
  const double ratio = Percentile(manyPlaces.cpu, 0.5) / Percentile(fast.cpu, 0.5);
  std::printf("  indexed / every point, CPU p50: %.2f (goal <= 50 ms indexed)\n",
              Percentile(fast.cpu, 0.5) / Percentile(brute.cpu, 0.5));
  std::printf("  %s / indexed, CPU p50: %.2f (goal <= 1.3)\n", label, ratio);
  return 0;
}
