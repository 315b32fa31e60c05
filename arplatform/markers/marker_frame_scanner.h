// MarkerFrameScanner: the default frame scanner of marker colocalization. Every
// `scanIntervalFrames` frames it takes this device's camera picture (the world and the other
// phones in the room, PhoneService::CaptureCameraImage) at `intrinsics` and finds the QR codes in
// its pixels with ZXing. The world behind the phones only decides what hides them, so it is cast
// at 1/`worldScale` of the picture's size. Picture and decoding cost together about 9 ms at the
// default 720 × 1280, so scanning at 20 Hz costs under 3 ms a frame at 60 frames a second
// (bench/markers/marker_scan_bench.cpp has the figures).
#pragma once

#include <vector>

#include "arplatform/markers/qr_code.h"
#include "arplatform/vision/camera_image.h"
#include "engine/scene/application.h"

namespace arplatform {

class MarkerFrameScanner {
 public:
  MarkerFrameScanner();
  virtual ~MarkerFrameScanner() = default;

  int scanIntervalFrames = 3;
  int worldScale = 8;
  vision::PinholeIntrinsics intrinsics;  // portrait 720 × 1280, 62° across the long side

  // True when it scanned in this frame; `found` then holds the codes of the picture, which
  // `lastImage()` keeps, taken at the device camera's true pose of this frame.
  virtual bool Scan(engine::Application& app, std::vector<QrDetection>& found);
  const vision::CameraImage& lastImage() const { return _image; }

 private:
  int64_t _lastFrame = -1000000;
  vision::CameraImage _image;
};

}  // namespace arplatform
