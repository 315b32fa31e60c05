#include "understanding/imagedetection/image_detection_next_step.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

#include "arplatform/imagedetection/ar_image_anchor.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"
#include "engine/core/format.h"
#include "understanding/imagedetection/image_detection_example_manager.h"

using namespace engine;
using namespace arplatform;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples {

namespace {

// A poster of the room showing a wanted picture, as the camera sees it now.
struct PosterView {
  const sim::EnvironmentPoster* poster = nullptr;
  std::string imageName;
  float distance = 0.0f;
  float angleDegrees = 0.0f;  // between the picture's front and the line to the camera
  bool inFront = true;
  Vector3 inCamera;           // the picture's centre: x right, y up, z ahead
  bool inView = false;
  bool hidden = false;        // something in the room stands between the camera and the picture
  float turnDegrees = 0.0f;   // about the vertical, positive to the right
  bool frontIsToTheRight = false;  // the line out of the picture's front lies to the camera's right
};

std::string ColourName(const std::string& imageName) {
  const Color c = ImageDetectionExampleManager::ImageColor(imageName);
  if (c == Color(1, 0, 0, 1)) return "red";
  if (c == Color(0, 1, 0, 1)) return "green";
  if (c == Color(0, 0, 1, 1)) return "blue";
  return "black";
}

std::string Label(const PosterView& v) { return "the " + v.poster->name + " poster"; }
std::string Metres(float m) { return fmtx::Fixed(m, 1) + " m"; }

// Limits said to the user are rounded to the side that keeps them true.
std::string AtLeast(float m) { return Metres(std::ceil(m * 10.0f) / 10.0f); }
std::string AtMost(float m) { return Metres(std::floor(m * 10.0f) / 10.0f); }

std::string Where(const PosterView& v, float halfFovDegrees) {
  const float turn = std::fabs(v.turnDegrees);
  if (v.inView) return "in view";
  if (turn > 135.0f) return "behind you";
  if (turn > halfFovDegrees) return v.turnDegrees > 0 ? "to your right" : "to your left";
  return v.inCamera.y > 0 ? "ahead, higher up" : "ahead, lower down";
}

PosterView See(const sim::World& room, const sim::EnvironmentPoster& poster, const std::string& imageName,
               const sim::CameraPose& pose, float tanH, float tanV) {
  PosterView v;
  v.poster = &poster;
  v.imageName = imageName;
  const Vector3 toCamera = pose.position - poster.position;
  v.distance = toCamera.magnitude();
  const Vector3 front = poster.rotation * Vector3::back();  // the picture faces local −z
  const float cosine = v.distance > 1e-4f ? Vector3::Dot(front, toCamera) / v.distance : 1.0f;
  v.inFront = cosine > 0.0f;
  v.angleDegrees = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * Mathf::Rad2Deg;
  v.inCamera = Quaternion::Inverse(pose.rotation()) * (poster.position - pose.position);
  const Vector3& c = v.inCamera;
  // A picture seen from behind its wall is not in view.
  v.inView = v.inFront && c.z > 0.05f && std::fabs(c.x / c.z) < tanH * 0.9f && std::fabs(c.y / c.z) < tanV * 0.9f;
  // The picture hangs on its wall, so a ray to its centre meets something only a little short of it
  // unless something else is in the way.
  sim::WorldHit hit;
  constexpr float kOnTheWallMetres = 0.05f;
  v.hidden = v.distance > kOnTheWallMetres &&
             room.Raycast(pose.position, -toCamera / v.distance, v.distance - kOnTheWallMetres, hit);
  // Straight out in front of the picture at the same distance: where the user should head.
  const Vector3 squarely = poster.position + front * v.distance - pose.position;
  v.frontIsToTheRight = Vector3::Dot(squarely, pose.rotation() * Vector3::right()) > 0.0f;
  const Vector3 f = pose.forward(), d = -toCamera;
  v.turnDegrees = std::atan2(f.z * d.x - f.x * d.z, f.x * d.x + f.z * d.z) * Mathf::Rad2Deg;
  return v;
}

// What keeps a poster in view from being found, as the next step; none when nothing does.
std::optional<NextStep> Obstacle(const PosterView& v, const DetectionLimits& limits, float tanH, float tanV) {
  const std::string label = Label(v);
  if (!v.inFront) return NextStep{"Go round to the front of " + label, StepTone::Act, {}};
  if (v.hidden)
    return NextStep{"Something stands between you and " + label + ": step aside until you see it", StepTone::Act, {}};
  if (v.angleDegrees > limits.mostObliqueDegrees)
    return NextStep{"Face " + label + " more squarely: you see it " + fmtx::Fixed(v.angleDegrees, 0) +
                        "° from its front; walk to your " + (v.frontIsToTheRight ? "right (D)" : "left (A)") +
                        ", keeping it in view, until within " + fmtx::Fixed(limits.mostObliqueDegrees, 0) + "°",
                    StepTone::Act, {}};
  const float width = v.poster->physicalWidth, height = v.poster->physicalHeight;
  const float cosA = std::cos(v.angleDegrees * Mathf::Deg2Rad);
  const float farthest = width * cosA * cosA / limits.smallestWidthPerMetre;
  if (v.distance > farthest)
    return NextStep{"Walk closer to " + label + ": at " + Metres(v.distance) + " it shows too small; come within " +
                        AtMost(farthest),
                    StepTone::Act, {}};
  // The share of the picture in view (across and up it), against the share needed at this angle.
  const float t = std::min(1.0f, v.angleDegrees / limits.allInViewDegrees);
  const float needed = limits.shareInViewFaceOn + (1.0f - limits.shareInViewFaceOn) * std::pow(t, 1.5f);
  const float nearest = needed * std::max(width * cosA / (2.0f * tanH), height / (2.0f * tanV));
  if (v.distance < nearest)
    return NextStep{"Step back from " + label + ": at " + Metres(v.distance) + " too little of it is in view; " +
                        (v.angleDegrees > 10.0f ? "from this angle " : "") + "stand " + AtLeast(nearest) +
                        " or more away",
                    StepTone::Act, {}};
  return std::nullopt;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

NextStep ImageDetectionNextStep(Application& app, const ImageDetectionExampleManager* manager,
                                const ARSessionManager* sessionManager, const std::vector<ImagePicture>& pictures,
                                const DetectionLimits& limits) {
  const ARSession* session = sessionManager != nullptr ? sessionManager->session().get() : nullptr;
  if (manager == nullptr || session == nullptr || session->state() != ARSessionState::Running)
    return {"Starting the AR session…", StepTone::Wait, {}};
  const ARImageDetectionManager* inspector = manager->_inspectorImageDetectionManager.get();
  const ARImageDetectionManager* code = manager->_codeImageDetectionManager.get();
  const bool inspectorOn = inspector != nullptr && inspector->featuresEnabled();
  const bool codeOn = code != nullptr && code->featuresEnabled();
  if (!inspectorOn && !codeOn)
    return {"Both image managers are off: press Enable Code Created Manager (yeti and mountains) or Enable "
            "Inspector Created Manager (crowd)",
            StepTone::Problem, {}};

  std::set<std::string> wanted, found;
  std::vector<std::string> foundLabels;  // "the yeti poster (red marker)", in the order of `pictures`
  for (const ARImageDetectionManager* m : {inspectorOn ? inspector : nullptr, codeOn ? code : nullptr})
    if (m != nullptr)
      for (const auto& image : m->imageSet)
        if (image) wanted.insert(image->name());
  for (const auto& anchor : session->anchors())
    if (anchor->anchorType() == AnchorType::Image && manager->PlaneFor(anchor->identifier()) != nullptr)
      found.insert(static_cast<const ARImageAnchor&>(*anchor).referenceImage().name());

  auto& device = app.Service<sim::SimulatedDevice>();
  const sim::CameraPose& pose = device.cameraRig().pose();
  const float tanH = std::fabs(device.camera().ScreenDirection({1.0f, 0.5f}).x);
  const float tanV = std::fabs(device.camera().ScreenDirection({0.5f, 1.0f}).y);
  const float halfFov = std::atan(tanH) * Mathf::Rad2Deg;
  std::vector<PosterView> toFind;
  std::vector<std::string> notes;
  for (const ImagePicture& picture : pictures) {
    if (wanted.count(picture.imageName) == 0) continue;
    for (const auto& poster : device.world().description().posters) {
      if (FileName(poster.imagePath) != picture.pictureFile) continue;
      PosterView v = See(device.world(), poster, picture.imageName, pose, tanH, tanV);
      const std::string head = "The " + poster.name + " poster (" + ColourName(picture.imageName) + " marker): ";
      if (found.count(picture.imageName) != 0) {
        notes.push_back(head + "found");
        foundLabels.push_back(Label(v) + " (" + ColourName(picture.imageName) + " marker)");
      } else {
        notes.push_back(head + Where(v, halfFov) + ", " + Metres(v.distance) + " away" +
                        (v.hidden ? ", hidden behind something" : ""));
        toFind.push_back(v);
      }
    }
  }
  if (codeOn && !manager->yetiImageInImageSet())
    notes.push_back("The yeti picture is out of the code-created set: press Enable Yeti Image to look for it");

  const PosterView* target = nullptr;
  for (const PosterView& v : toFind)
    if (v.inView && (target == nullptr || v.distance < target->distance)) target = &v;
  if (target != nullptr) {
    if (auto obstacle = Obstacle(*target, limits, tanH, tanV)) {
      obstacle->notes = notes;
      return *obstacle;
    }
    return {"Looking for the " + target->poster->name + " picture: hold the phone steady on it", StepTone::Wait, notes};
  }
  if (!foundLabels.empty()) {
    std::string names;
    for (const std::string& label : foundLabels) names += (names.empty() ? "" : ", ") + label;
    // A pose found from far off can sit askew; later sightings from nearer move it onto the picture.
    notes.push_back("A marker found from far off may sit askew: come closer and it settles on the picture");
    return {"Found " + names + (toFind.empty() ? "" : "; turn to another poster for the rest"), StepTone::Done, notes};
  }
  // Out of view: the nearest one seen squarely enough from here, else the nearest.
  for (const PosterView& v : toFind) {
    const bool square = v.inFront && v.angleDegrees <= limits.mostObliqueDegrees;
    const bool targetSquare = target != nullptr && target->inFront && target->angleDegrees <= limits.mostObliqueDegrees;
    if (target == nullptr || (square && !targetSquare) || (square == targetSquare && v.distance < target->distance))
      target = &v;
  }
  if (target == nullptr)
    return {"No poster in this room shows a picture that the enabled managers look for", StepTone::Problem, notes};
  const std::string where = Where(*target, halfFov), away = ", " + Metres(target->distance) + " away";
  if (where == "behind you") return {"Turn around: " + Label(*target) + " is behind you" + away, StepTone::Act, notes};
  if (where == "to your right" || where == "to your left")
    return {std::string("Turn ") + (target->turnDegrees > 0 ? "right" : "left") + " towards " + Label(*target) + away,
            StepTone::Act, notes};
  return {std::string("Look ") + (target->inCamera.y > 0 ? "up" : "down") + " at " + Label(*target) + away,
          StepTone::Act, notes};
}

void ProvideImageDetectionNextStep(Scene& scene, ImageDetectionExampleManager& manager, ARSessionManager& session,
                                   std::vector<ImagePicture> pictures) {
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [manager = Ref<ImageDetectionExampleManager>(&manager), session = Ref<ARSessionManager>(&session),
              pictures = std::move(pictures)](Application& app) {
        return ImageDetectionNextStep(app, manager.get(), session.get(), pictures);
      });
}

}  // namespace Korvel::TORVExamples
