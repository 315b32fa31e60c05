// The positioning service's messages (docs/vps-protocol.md): a localize request carries what a
// device's camera sees (its grey picture, or the ORB features computed from it) with the camera's
// intrinsics and the map to localize against; the answer is the camera's pose in the map's space
// with a confidence, or a failure with a reason. Bodies are JSON; pictures and descriptors travel
// as Base64.
//
// Decoding is strict and bounded: every size is checked against the limits below before anything
// is allocated, numbers must be finite, unknown fields are refused. Errors are VpsProtocolError
// with the reply's error code and a message naming the field.
//
//   LocalizeRequest request = DecodeLocalizeRequest(body);        // throws VpsProtocolError
//   std::string json = EncodeLocalizeResponse(response);
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "arplatform/vision/camera_image.h"
#include "arplatform/vision/image_features.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector3.h"

namespace arplatform::localization {

struct VpsLimits {
  static constexpr size_t kMaxBodyBytes = 4u << 20;
  static constexpr size_t kMaxMapIdentifierBytes = 128;
  static constexpr size_t kMaxFeatures = 10000;
  static constexpr int kMaxImageSide = 4096;
  static constexpr size_t kMaxImagePixels = 1920u * 1080u;
};

// The service's error codes: the "error" field of a refusal, with its HTTP status.
enum class VpsErrorCode {
  BadRequest,
  RequestTooLarge,
  MapNotFound,
  NotFound,
  MethodNotAllowed,
  Internal,
  UnsupportedEncoding,
  RequestTimeout,
  Busy,
};
const char* VpsErrorName(VpsErrorCode code);
int VpsErrorStatus(VpsErrorCode code);

class VpsProtocolError : public std::runtime_error {
 public:
  VpsProtocolError(VpsErrorCode code, const std::string& message) : std::runtime_error(message), _code(code) {}
  VpsErrorCode code() const { return _code; }

 private:
  VpsErrorCode _code;
};

struct LocalizeRequest {
  std::string mapIdentifier;
  vision::PinholeIntrinsics intrinsics;
  // Exactly one of the two: the camera's grey picture (intrinsics' width × height, rows from the
  // top), or features computed from it.
  std::vector<uint8_t> gray;
  std::optional<vision::ImageFeatures> features;
};

// The verification step that turned a picture away, with what it measured against its limit, so
// that a device can say what to change. Checks, in the order they run: "features" (the
// picture's features), "matches" (features that match the map), "inliers" (matches that agree on
// one pose), "region" (the pose's distance from the place, metres, at most the limit), "inView"
// (map points the pose puts in view), "seen" (of those, the points the picture shows). Every check
// but "region" needs at least its limit.
struct VpsFailedCheck {
  std::string name;
  float value = 0.0f;
  float limit = 0.0f;
};

struct LocalizeResponse {
  bool localized = false;
  std::string mapIdentifier;
  // The camera's pose in map space (engine axes: y up, the camera looks down its +z).
  engine::Vector3 position;
  engine::Quaternion rotation;
  float confidence = 0.0f;  // 0..1
  int features = 0, matches = 0, inliers = 0;
  std::string reason;   // when not localized
  std::string message;  // when not localized
  // Optional, when not localized (services before them leave them out): the check that failed,
  // and the distance in metres from the place to the pose found, when one was found.
  std::optional<VpsFailedCheck> failedCheck;
  std::optional<float> distance;
};

// A refusal's body: {"error": NAME, "message": TEXT}.
struct VpsErrorReply {
  VpsErrorCode code = VpsErrorCode::Internal;
  std::string message;
};

std::string EncodeLocalizeRequest(const LocalizeRequest& request);
LocalizeRequest DecodeLocalizeRequest(std::string_view body);

std::string EncodeLocalizeResponse(const LocalizeResponse& response);
LocalizeResponse DecodeLocalizeResponse(std::string_view body);

std::string EncodeErrorReply(const VpsErrorReply& reply);
// A refusal's body, or nullopt when it is not one.
std::optional<VpsErrorReply> DecodeErrorReply(std::string_view body);

}  // namespace arplatform::localization
