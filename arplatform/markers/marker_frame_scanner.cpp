/*
 * Limits scanning to one picture per interval, then captures the camera image and searches its
 * grey pixels for codes.
 */
#include "arplatform/markers/marker_frame_scanner.h"

#include "arplatform/phones/phone_service.h"

namespace arplatform {

MarkerFrameScanner::MarkerFrameScanner() : intrinsics(vision::PinholeIntrinsics::FromVerticalFov(62.0f, 720, 1280)) {}

bool MarkerFrameScanner::Scan(engine::Application& app, std::vector<QrDetection>& found) {
  found.clear();
  const int64_t frame = app.time().frameCount();
  // With an interval of 3, a scan at frame 10 is followed by one at 13. Zero or less acts as 1, so
  // a second call within the same frame still returns false, with `found` already emptied.
  if (frame - _lastFrame < std::max(1, scanIntervalFrames)) return false;
  _lastFrame = frame;
  app.Service<sim::PhoneService>().CaptureCameraImage(intrinsics, _image, worldScale);
  found = FindQrCodes(_image.gray, _image.intrinsics.width, _image.intrinsics.height);
  return true;
}

}  // namespace arplatform
