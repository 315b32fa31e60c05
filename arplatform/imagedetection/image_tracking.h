// ImageTracking: a session's image detection. Image-detection managers hand it their image sets
// while their features are enabled; the session steps it once per platform-event step. While any
// image is wanted it renders the camera image at `detectionRate` per second, detects the wanted
// pictures in it and keeps one ARImageAnchor per detected reference image:
//   - added the first time a picture is found,
//   - updated while the pose refines: each new detection moves the anchor part of the way
//     (1/n for the n-th sighting, at least `minimumBlend`), so it settles within a few sightings,
//   - removed at the next step once no enabled set holds its image.
// A sighting far from the settled pose is taken only when it repeats, so a single false pose
// never moves an anchor. The picture and the detection run as a task of the device's task pool
// between one step and the next, whose results are always taken at that next step (waiting, or
// running it, if need be), so runs stay deterministic at any pool size and the main thread does
// not pay for a detection while the pool has a thread free. Called from the main thread only;
// owned by the session.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "arplatform/imagedetection/ar_image_anchor.h"
#include "arplatform/imagedetection/image_target_model.h"
#include "arplatform/vision/camera_image.h"
#include "engine/core/task_pool.h"

namespace arplatform {

namespace sim {
class DeviceCamera;
class SimulatedDevice;
class World;
}  // namespace sim

// The camera image the detector looks at: the device camera's view (screen aspect, square
// pixels) with `longSide` pixels along its long side.
vision::PinholeIntrinsics CameraImageIntrinsics(const sim::DeviceCamera& camera, int longSide);

class ImageTracking {
 public:
  using AnchorList = std::vector<std::shared_ptr<ARAnchor>>;

  float detectionRate = 6.0f;    // camera images looked at per second
  int cameraImageLongSide = 640;  // pixels of the camera image the detector looks at
  float minimumBlend = 0.25f;

  // Replaces the set `owner` wants detected (an empty set wants nothing).
  void SetImages(const void* owner, std::vector<std::shared_ptr<const ARReferenceImage>> images);
  void Release(const void* owner);
  // The union of every owner's set, without repeats.
  std::vector<std::shared_ptr<const ARReferenceImage>> WantedImages() const;
  bool Due(double now) const;

  // One platform-event step of the session: removals of unwanted images' anchors, then (when
  // due) a detection. New, moved and removed anchors are appended to the lists; `anchors` is the
  // session's list of live anchors.
  void Step(sim::SimulatedDevice& device, const sim::World& world, const engine::Matrix4x4& worldToSession,
            double now, AnchorList& anchors, AnchorList& added, AnchorList& updated, AnchorList& removed);
  // Forgets every tracked image (the session restarted detection); their anchors are left to
  // the session.
  void Reset();

  int64_t detectionsRun() const { return _runs; }
  ~ImageTracking();

 private:
  struct Owner {
    const void* owner;
    std::vector<std::shared_ptr<const ARReferenceImage>> images;
  };
  struct Tracked {
    std::shared_ptr<ARImageAnchor> anchor;
    engine::Vector3 position;
    engine::Quaternion rotation;
    int sightings = 0;
    int outliers = 0;
  };
  // A detection in flight: what it looks for and where the camera was.
  struct Job {
    engine::Task<std::vector<ImageObservation>> observations;
    std::vector<std::shared_ptr<const ARReferenceImage>> images;
    engine::Matrix4x4 cameraToSession;
  };
  void Observe(Tracked& tracked, const engine::Matrix4x4& pose, AnchorList& updated);
  void Collect(sim::SimulatedDevice& device, const std::vector<std::shared_ptr<const ARReferenceImage>>& wanted,
               AnchorList& anchors, AnchorList& added, AnchorList& updated);

  std::vector<Owner> _owners;
  std::vector<Tracked> _tracked;
  double _lastRun = -1e9;
  int64_t _runs = 0;
  std::optional<Job> _job;
  // Touched only by the job in flight.
  vision::CameraImage _image;
  ImageDetector _detector;
};

}  // namespace arplatform
