/*
 * Keeps one smoothed anchor per wanted picture, fed by a detection that runs as a background task.
 * A step drops unwanted entries, takes the finished job's sightings, and only then may submit the
 * next job, so two jobs never share `_image` and `_detector`. The camera pose is saved with the
 * job at submission and turns its camera-space sightings into session poses when they are
 * collected. Because the task captures `this`, both Reset and the destructor wait for it.
 */
#include "arplatform/imagedetection/image_tracking.h"

#include <algorithm>
#include <cmath>

#include "arplatform/sim/simulated_device.h"

namespace arplatform {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

namespace {

// A sighting farther than this from the settled pose is an outlier until it repeats.
constexpr float kOutlierMetres = 0.15f;
constexpr float kOutlierDegrees = 20.0f;
// Far sightings in a row needed to move a settled anchor: the first two are ignored, the third is
// taken, and a near one between them restarts the count.
constexpr int kOutliersToMove = 3;

}  // namespace

vision::PinholeIntrinsics CameraImageIntrinsics(const sim::DeviceCamera& camera, int longSide) {
  longSide = std::clamp(longSide, 32, 4096);
  const int w = std::max(camera.screenWidth(), 1), h = std::max(camera.screenHeight(), 1);
  // The short side keeps the screen's aspect: for a 1080 × 1920 screen and a long side of 640, 640
  // · 1080 / 1920 gives 360, so the image is 360 × 640.
  const int shortSide = std::max(1, static_cast<int>(std::lround(static_cast<double>(longSide) * std::min(w, h) /
                                                                  std::max(w, h))));
  const int width = w >= h ? longSide : shortSide, height = w >= h ? shortSide : longSide;
  return vision::PinholeIntrinsics::FromVerticalFov(camera.verticalFovDegrees(), width, height);
}

void ImageTracking::SetImages(const void* owner, std::vector<std::shared_ptr<const ARReferenceImage>> images) {
  for (auto& o : _owners)
    if (o.owner == owner) {
      o.images = std::move(images);
      return;
    }
  _owners.push_back({owner, std::move(images)});
}

void ImageTracking::Release(const void* owner) {
  std::erase_if(_owners, [owner](const Owner& o) { return o.owner == owner; });
}

std::vector<std::shared_ptr<const ARReferenceImage>> ImageTracking::WantedImages() const {
  std::vector<std::shared_ptr<const ARReferenceImage>> wanted;
  // Null entries are skipped and repeats are found by pointer. The resulting order is also the
  // order of the detector's targets.
  for (const auto& o : _owners)
    for (const auto& image : o.images)
      if (image && std::find(wanted.begin(), wanted.end(), image) == wanted.end()) wanted.push_back(image);
  return wanted;
}

bool ImageTracking::Due(double now) const {
  if (detectionRate <= 0.0f || _owners.empty()) return false;
  // One non-empty set is enough to decide. The small slack lets a step that falls a rounding error
  // short of the interval (about 0.1667 s at 6 per second) count as due instead of waiting one
  // more step.
  for (const auto& o : _owners)
    if (!o.images.empty()) return now - _lastRun >= 1.0 / detectionRate - 1e-6;
  return false;
}

ImageTracking::~ImageTracking() {
  if (_job) _job->observations.Wait();
}

void ImageTracking::Reset() {
  if (_job) _job->observations.Wait();
  _job.reset();
  _tracked.clear();
  // A time far in the past makes the next Due succeed at once if any image is wanted.
  _lastRun = -1e9;
}

void ImageTracking::Step(sim::SimulatedDevice& device, const sim::World& world, const Matrix4x4& worldToSession,
                         double now, AnchorList& anchors, AnchorList& added, AnchorList& updated,
                         AnchorList& removed) {
  const auto wanted = WantedImages();
  // Anchors of images no enabled set holds any more go first.
  for (auto it = _tracked.begin(); it != _tracked.end();) {
    if (it->anchor->removed()) {  // the session removed it (RemoveExistingAnchors)
      it = _tracked.erase(it);
      continue;
    }
    if (std::find(wanted.begin(), wanted.end(), it->anchor->sharedReferenceImage()) != wanted.end()) {
      ++it;
      continue;
    }
    // An anchor no longer in the session's list is forgotten without being reported as removed.
    auto live = std::find(anchors.begin(), anchors.end(), it->anchor);
    if (live != anchors.end()) {
      anchors.erase(live);
      it->anchor->_removed = true;
      removed.push_back(it->anchor);
    }
    it = _tracked.erase(it);
  }
  // This runs even when no new detection is due, and must come before the submission below, which
  // replaces `_job`.
  if (_job) Collect(device, wanted, anchors, added, updated);
  if (!Due(now)) return;
  _lastRun = now;
  ++_runs;
  std::shared_ptr<const sim::World> held = device.sharedWorld();
  if (held.get() != &world) return;  // the device changed worlds; the session follows next step
  Job job;
  job.images = wanted;
  // The image is rendered from cameraToWorld() but placed with trackedCameraToWorld(), so any
  // difference between the two shows up in the anchor poses.
  job.cameraToSession = worldToSession * device.trackedCameraToWorld();
  std::vector<const ImageTargetModel*> targets;
  // Same order as `job.images`, so an observation's target index is valid for both.
  for (const auto& image : wanted) targets.push_back(&image->targetModel());
  const Matrix4x4 cameraToWorld = device.cameraToWorld();
  const vision::PinholeIntrinsics k = CameraImageIntrinsics(device.camera(), cameraImageLongSide);
  engine::TaskPool& tasks = device.app().tasks();
  // The job holds the world and the images it looks for, so neither goes while it runs.
  job.observations = tasks.Submit([this, held, images = wanted, targets, cameraToWorld, k, &tasks] {
    vision::RenderCameraImage(*held, cameraToWorld, k, _image, /*withDepth=*/false, 30.0f, tasks);
    return _detector.Detect(_image, targets);
  });
  _job = std::move(job);
}

void ImageTracking::Collect(sim::SimulatedDevice& device,
                            const std::vector<std::shared_ptr<const ARReferenceImage>>& wanted, AnchorList& anchors,
                            AnchorList& added, AnchorList& updated) {
  const std::vector<ImageObservation> observations = _job->observations.Get();
  Job job = std::move(*_job);
  _job.reset();
  for (const ImageObservation& seen : observations) {
    const auto& image = job.images[seen.target];
    // An image taken out of every set while the job ran is not reported.
    if (std::find(wanted.begin(), wanted.end(), image) == wanted.end()) continue;
    const Matrix4x4 pose = job.cameraToSession * seen.cameraFromImage;
    auto it = std::find_if(_tracked.begin(), _tracked.end(),
                           [&](const Tracked& t) { return t.anchor->sharedReferenceImage() == image; });
    if (it != _tracked.end()) {
      Observe(*it, pose, updated);
      continue;
    }
    // A first sighting is taken as it stands, without blending.
    Tracked t;
    t.position = pose.GetPosition();
    t.rotation = pose.rotation();
    t.sightings = 1;
    t.anchor = std::make_shared<ARImageAnchor>(engine::Guid::NewGuid(device.identifierSource()), image,
                                               Matrix4x4::TRS(t.position, t.rotation, Vector3::one()));
    anchors.push_back(t.anchor);
    added.push_back(t.anchor);
    _tracked.push_back(std::move(t));
  }
}

void ImageTracking::Observe(Tracked& t, const Matrix4x4& pose, AnchorList& updated) {
  const Vector3 position = pose.GetPosition();
  const Quaternion rotation = pose.rotation();
  const bool far = (position - t.position).magnitude() > kOutlierMetres ||
                   Quaternion::Angle(rotation, t.rotation) > kOutlierDegrees;
  // The count rises only once two sightings have been taken, so a far second sighting is still
  // blended in rather than held back.
  if (far && t.sightings >= 2 && ++t.outliers < kOutliersToMove) return;
  // Restarting at zero makes the blend below 1, so the anchor jumps to the new pose instead of
  // drifting towards it.
  if (far) t.sightings = 0;
  t.outliers = 0;
  ++t.sightings;
  // With a minimum of 0.25 the weights run 1/2, 1/3, 1/4 for the second to fourth sightings and
  // stay at 0.25 from then on.
  const float blend = std::max(minimumBlend, 1.0f / static_cast<float>(t.sightings));
  t.position = t.position + (position - t.position) * blend;
  t.rotation = Quaternion::Slerp(t.rotation, rotation, blend);
  const Matrix4x4 transform = Matrix4x4::TRS(t.position, t.rotation, Vector3::one());
  t.anchor->_transform = transform;
  if (std::find(updated.begin(), updated.end(), t.anchor) == updated.end()) updated.push_back(t.anchor);
}

}  // namespace arplatform
