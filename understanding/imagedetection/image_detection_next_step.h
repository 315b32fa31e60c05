// The image-detection sample's next step, for the desktop window's side panel: which posters of
// the room show a picture that an enabled manager looks for, and for the one in view (or else the
// nearest) what keeps it from being found from where the phone is: out of view, too far, seen too
// obliquely or too close to show enough of it. The limits are the detector's as measured in the
// room, with margin; a picture found is reported as done, with the ones still to find as notes.
// Cheap enough for once a frame: a few vectors per poster.
#pragma once

#include <string>
#include <vector>

#include "arplatform/ar_session_manager.h"
#include "engine/scene/application.h"
#include "engine/scene/scene.h"
#include "shell/scene_guidance.h"

namespace Korvel::TORVExamples {

class ImageDetectionExampleManager;

// Which picture file of the room (its file name, "yeti.jpg") each reference image shows.
struct ImagePicture {
  std::string imageName;
  std::string pictureFile;
};

// The limits of detection by the picture's geometry as the camera sees it.
struct DetectionLimits {
  float mostObliqueDegrees = 45.0f;  // between the picture's front and the line to the camera
  // Smallest picture width (metres, foreshortened by cos² of the angle) per metre of distance.
  float smallestWidthPerMetre = 0.25f;
  // Share of the picture that must be in view: this much face on, all of it from `allInViewDegrees`.
  float shareInViewFaceOn = 0.35f;
  float allInViewDegrees = 50.0f;
};

shell::NextStep ImageDetectionNextStep(engine::Application& app, const ImageDetectionExampleManager* manager,
                                       const arplatform::ARSessionManager* session,
                                       const std::vector<ImagePicture>& pictures, const DetectionLimits& limits = {});
void ProvideImageDetectionNextStep(engine::Scene& scene, ImageDetectionExampleManager& manager,
                                   arplatform::ARSessionManager& session, std::vector<ImagePicture> pictures);

}  // namespace Korvel::TORVExamples
