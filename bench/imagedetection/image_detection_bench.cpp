// The cost of image detection per camera frame with the room's three reference images (crowd,
// yeti, mountains), at the detector's camera image of 360 × 640 (ImageTracking's
// cameraImageLongSide at the default 1080 × 1920 screen's aspect). A detection is the CPU camera picture (one ray per pixel) plus ORB features, matching,
// the homography, sub-pixel refinement and the pose. Sessions run it 6 times a second, so at
// 60 frames a second one frame in ten pays for it; the summary prints both the cost of one
// detection and that share of a 16.7 ms frame. Sessions run it on a worker thread between two
// steps, so that share is CPU time beside the main thread rather than time in its frame.
//
//   BUILD/bench/imagedetection/imagedetection_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "arplatform/imagedetection/ar_reference_image.h"
#include "arplatform/imagedetection/image_target_model.h"
#include "arplatform/imagedetection/image_tracking.h"
#include "arplatform/sim/world.h"
#include "arplatform/vision/camera_image.h"
#include "arplatform/vision/image_features.h"

namespace {

using namespace arplatform;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

constexpr float kDetectionsPerSecond = 6.0f;  // ImageTracking::detectionRate
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
// The picture on a pool of four threads, a phone's share of the host pool.
engine::TaskPool& PictureTasks() {
  static engine::TaskPool pool(4);
  return pool;
}

struct Setup {
  std::shared_ptr<const sim::World> world = sim::World::Load(std::string(TORV_SOURCE_DIR) +
                                                             "/assets/environments/living_room/environment.json");
  std::vector<std::shared_ptr<ARReferenceImage>> images;
  std::vector<const ImageTargetModel*> targets;
  vision::PinholeIntrinsics k = vision::PinholeIntrinsics::FromVerticalFov(60.0f, 360, 640);
  Matrix4x4 cameraToWorld;

  Setup() {
    const std::string dir = std::string(TORV_SOURCE_DIR) + "/assets/environments/living_room/images/";
    images = {ARReferenceImageFactory::Create("crowd", dir + "crowd.jpg", 0.8f, ImageOrientation::Up),
              ARReferenceImageFactory::Create("yeti", dir + "yeti.jpg", 0.45f, ImageOrientation::Up),
              ARReferenceImageFactory::Create("mountains", dir + "mountains.jpg", 0.9f, ImageOrientation::Up)};
    for (const auto& i : images) targets.push_back(&i->targetModel());
    // 1.6 m in front of the crowd poster, a little to its side, looking at it.
    const Vector3 eye(-0.7f, 1.45f, -1.4f), poster(-1.0f, 1.5f, -2.995f);
    cameraToWorld = Matrix4x4::TRS(eye, Quaternion::LookRotation(poster - eye, Vector3::up()), Vector3::one());
  }
  static Setup& Get() {
    static Setup s;
    return s;
  }
};

void BM_CameraPicture(benchmark::State& state) {
  Setup& s = Setup::Get();
  vision::CameraImage image;
  for (auto _ : state) {
    vision::RenderCameraImage(*s.world, s.cameraToWorld, s.k, image, false, 30.0f, PictureTasks());
    benchmark::DoNotOptimize(image.gray.data());
  }
}
BENCHMARK(BM_CameraPicture)->Unit(benchmark::kMillisecond);

void BM_DetectThreeImages(benchmark::State& state) {
  Setup& s = Setup::Get();
  vision::CameraImage image;
  vision::RenderCameraImage(*s.world, s.cameraToWorld, s.k, image, false, 30.0f, PictureTasks());
  ImageDetector detector;
  size_t found = 0;
  for (auto _ : state) {
    found = detector.Detect(image, s.targets).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_DetectThreeImages)->Unit(benchmark::kMillisecond);

void BM_CameraFeatures(benchmark::State& state) {
  Setup& s = Setup::Get();
  vision::CameraImage image;
  vision::RenderCameraImage(*s.world, s.cameraToWorld, s.k, image, false);
  for (auto _ : state) {
    auto f = vision::ExtractFeatures(image.gray.data(), s.k.width, s.k.height, {.maxFeatures = 1200});
    benchmark::DoNotOptimize(f.keypoints.data());
  }
}
BENCHMARK(BM_CameraFeatures)->Unit(benchmark::kMillisecond);

double MedianMs(int runs, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Setup& s = Setup::Get();
  vision::CameraImage image;
  ImageDetector detector;
  size_t found = 0;
  const double detectionMs = MedianMs(15, [&] {
    vision::RenderCameraImage(*s.world, s.cameraToWorld, s.k, image, false, 30.0f, PictureTasks());
    found = detector.Detect(image, s.targets).size();
  });
  const double perFrameMs = detectionMs * kDetectionsPerSecond / 60.0;
  std::printf("\nImage detection, 3 reference images, 360 x 640 camera picture: %.2f ms per detection (%zu found)\n",
              detectionMs, found);
  std::printf("Run %.0f times a second: %.2f ms per 60 Hz frame on average, %.1f %% of the %.1f ms frame budget\n",
              kDetectionsPerSecond, perFrameMs, 100.0 * perFrameMs / kFrameBudgetMs, kFrameBudgetMs);
  benchmark::Shutdown();
  return 0;
}
