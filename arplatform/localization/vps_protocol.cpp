/*
 * Translates the positioning service's messages between structs and JSON. The decoders pass a body
 * through ParseObject, then read it field by field with small helpers that check presence, type
 * and range and throw VpsProtocolError with the field's name. Encoders write what they are given
 * without checking it, so a bad value shows up only when the other side decodes it.
 * DecodeErrorReply is the exception among the decoders: it turns the throw into an empty result.
 */
#include "arplatform/localization/vps_protocol.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "arplatform/markers/base64.h"

using nlohmann::json;

namespace arplatform::localization {

// These names are what travels in a refusal, and DecodeErrorReply matches against them, so
// renaming one breaks peers that know the old name. A new code needs a case here, one in
// VpsErrorStatus and a place in DecodeErrorReply's list. A value outside the enum falls through to
// Internal.
const char* VpsErrorName(VpsErrorCode code) {
  switch (code) {
    case VpsErrorCode::BadRequest: return "BadRequest";
    case VpsErrorCode::RequestTooLarge: return "RequestTooLarge";
    case VpsErrorCode::MapNotFound: return "MapNotFound";
    case VpsErrorCode::NotFound: return "NotFound";
    case VpsErrorCode::MethodNotAllowed: return "MethodNotAllowed";
    case VpsErrorCode::Internal: return "Internal";
    case VpsErrorCode::UnsupportedEncoding: return "UnsupportedEncoding";
    case VpsErrorCode::RequestTimeout: return "RequestTimeout";
    case VpsErrorCode::Busy: return "Busy";
  }
  return "Internal";
}

// MapNotFound and NotFound share 404, so a client has to read the name in the body to tell them
// apart.
int VpsErrorStatus(VpsErrorCode code) {
  switch (code) {
    case VpsErrorCode::BadRequest: return 400;
    case VpsErrorCode::RequestTooLarge: return 413;
    case VpsErrorCode::MapNotFound: return 404;
    case VpsErrorCode::NotFound: return 404;
    case VpsErrorCode::MethodNotAllowed: return 405;
    case VpsErrorCode::Internal: return 500;
    case VpsErrorCode::UnsupportedEncoding: return 415;
    case VpsErrorCode::RequestTimeout: return 408;
    case VpsErrorCode::Busy: return 503;
  }
  return 500;
}

namespace {

// The deepest value a request needs is the keypoints array, at level 3: the request, features,
// keypoints.
constexpr int kMaxNesting = 8;

// Throws, so code after a failed check never runs and later lines may rely on what was checked.
[[noreturn]] void Bad(const std::string& message) { throw VpsProtocolError(VpsErrorCode::BadRequest, message); }

// Parses a JSON object, refusing oversize bodies and deep nesting before the parser sees them.
json ParseObject(std::string_view body, const char* what) {
  if (body.size() > VpsLimits::kMaxBodyBytes)
    throw VpsProtocolError(VpsErrorCode::RequestTooLarge, std::string(what) + " is larger than " +
                                                              std::to_string(VpsLimits::kMaxBodyBytes) + " bytes");
  // Counts open brackets outside strings. In {"a": "[[\""} the depth stays at 1, because the
  // brackets are text and the escaped quote does not end the string. Mismatched or stray closers
  // can make the count too low, but the parser stops at the first of them and refuses the body.
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : body) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) Bad(std::string(what) + " nests deeper than " + std::to_string(kMaxNesting) + " levels");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  // With exceptions turned off, a syntax error comes back as a discarded value, which becomes a
  // VpsProtocolError instead of the library's own exception.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) Bad(std::string(what) + " is not valid JSON");
  if (!j.is_object()) Bad(std::string(what) + " is not a JSON object");
  return j;
}

void OnlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
  for (const auto& item : j.items()) {
    bool known = false;
    for (const char* k : keys) known = known || item.key() == k;
    if (!known) Bad(where + "has an unknown field \"" + item.key() + "\"");
  }
}

// The prefix `where` brings its own separator, so "intrinsics." and "fx" give "intrinsics.fx is
// missing"; fields at the top level pass an empty one. The result refers into j and must not
// outlive it.
const json& Field(const json& j, const std::string& where, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) Bad(where + key + " is missing");
  return *it;
}

// The limit counts bytes, not characters, and is checked before the text is copied.
std::string Text(const json& j, const std::string& where, const char* key, size_t maxBytes) {
  const json& v = Field(j, where, key);
  if (!v.is_string()) Bad(where + key + " is not a text");
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() > maxBytes) Bad(where + key + " is longer than " + std::to_string(maxBytes) + " bytes");
  return s;
}

double Number(const json& v, const std::string& name) {
  if (!v.is_number()) Bad(name + " is not a number");
  double d = v.get<double>();
  if (!std::isfinite(d)) Bad(name + " is not a finite number");
  return d;
}

float Float(const json& j, const std::string& where, const char* key) {
  double d = Number(Field(j, where, key), where + key);
  // Checked before narrowing: a single-precision float ends near 3.4e38, so what passes stays
  // finite after the cast.
  if (std::fabs(d) > 1e30) Bad(where + key + " is out of range");
  return static_cast<float>(d);
}

// A count or a length in metres: within ±10⁹, which single precision keeps on the way back.
float Measure(const json& j, const std::string& where, const char* key) {
  double d = Number(Field(j, where, key), where + key);
  if (std::fabs(d) > 1e9) Bad(where + key + " is out of range");
  return static_cast<float>(d);
}

// A number written with a fraction or exponent is refused even when its value is whole, such as
// 3.0. Values from 2^63 up to 2^64 - 1 turn negative in the conversion to int64_t, and it is a lo
// of 0 or more, as the callers here pass, that turns them away.
int Int(const json& j, const std::string& where, const char* key, int lo, int hi) {
  const json& v = Field(j, where, key);
  if (!v.is_number_integer()) Bad(where + key + " is not a whole number");
  auto n = v.get<int64_t>();
  if (n < lo || n > hi)
    Bad(where + key + " is " + std::to_string(n) + ", outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return static_cast<int>(n);
}

std::vector<uint8_t> Bytes(const json& j, const std::string& where, const char* key, size_t maxBytes) {
  // Base64 spends 4 characters on each 3 bytes, rounded up: 48 bytes allow 64 characters and 49
  // allow 68. Since 68 characters can decode to as many as 51 bytes, the limit is not exact and
  // callers compare the decoded size themselves.
  std::string text = Text(j, where, key, (maxBytes + 2) / 3 * 4);
  std::vector<uint8_t> bytes;
  std::string why;
  if (!DecodeBase64(text, bytes, why)) Bad(where + key + " is not Base64: " + why);
  return bytes;
}

vision::PinholeIntrinsics DecodeIntrinsics(const json& j) {
  if (!j.is_object()) Bad("intrinsics is not an object");
  const std::string where = "intrinsics.";
  OnlyKeys(j, where, {"fx", "fy", "cx", "cy", "width", "height"});
  vision::PinholeIntrinsics k;
  k.fx = Float(j, where, "fx");
  k.fy = Float(j, where, "fy");
  k.cx = Float(j, where, "cx");
  k.cy = Float(j, where, "cy");
  k.width = Int(j, where, "width", 1, VpsLimits::kMaxImageSide);
  k.height = Int(j, where, "height", 1, VpsLimits::kMaxImageSide);
  // The same rules as PinholeIntrinsics::IsValid, spelled out so that this decoder stands alone.
  auto focal = [](float f) { return f > 0.0f && f < 1e6f; };
  if (!focal(k.fx) || !focal(k.fy)) Bad("intrinsics.fx and fy must lie in (0, 1000000)");
  // The far edges count as inside here (cx may equal width), unlike for keypoints, which must lie
  // below them.
  if (k.cx < 0 || k.cx > k.width || k.cy < 0 || k.cy > k.height) Bad("intrinsics.cx and cy must lie inside the picture");
  return k;
}

// Needs intrinsics that are already checked, because keypoints are tested against the picture's
// width and height.
vision::ImageFeatures DecodeFeatures(const json& j, const vision::PinholeIntrinsics& k) {
  if (!j.is_object()) Bad("features is not an object");
  const std::string where = "features.";
  OnlyKeys(j, where, {"keypoints", "descriptors"});
  const json& points = Field(j, where, "keypoints");
  if (!points.is_array()) Bad("features.keypoints is not an array");
  if (points.size() % 2 != 0) Bad("features.keypoints does not hold x, y pairs");
  size_t count = points.size() / 2;
  if (count > VpsLimits::kMaxFeatures)
    Bad("features.keypoints holds more than " + std::to_string(VpsLimits::kMaxFeatures) + " features");
  vision::ImageFeatures f;
  f.descriptors = Bytes(j, where, "descriptors", VpsLimits::kMaxFeatures * vision::kDescriptorBytes);
  // Ties the two arrays together: 2 keypoints need exactly 64 descriptor bytes, so descriptor i
  // can be found for every keypoint i.
  if (f.descriptors.size() != count * vision::kDescriptorBytes)
    Bad("features.descriptors holds " + std::to_string(f.descriptors.size()) + " bytes, not " +
        std::to_string(vision::kDescriptorBytes) + " for each of the " + std::to_string(count) + " keypoints");
  f.keypoints.reserve(count);
  // Sizes do not travel in the message, so every feature is given the same one.
  f.sizes.assign(count, 31.0f);
  for (size_t i = 0; i < count; ++i) {
    double x = Number(points[2 * i], "features.keypoints[" + std::to_string(2 * i) + "]");
    double y = Number(points[2 * i + 1], "features.keypoints[" + std::to_string(2 * i + 1) + "]");
    if (x < 0 || y < 0 || x >= k.width || y >= k.height)
      Bad("features.keypoints[" + std::to_string(2 * i) + "] lies outside the picture");
    f.keypoints.push_back({static_cast<float>(x), static_cast<float>(y)});
  }
  return f;
}

}  // namespace

// Features win when both forms are filled in; gray is then left out. Strings must be valid UTF-8,
// since dump() throws on others.
std::string EncodeLocalizeRequest(const LocalizeRequest& r) {
  json j;
  j["mapIdentifier"] = r.mapIdentifier;
  const auto& k = r.intrinsics;
  j["intrinsics"] = {{"fx", k.fx}, {"fy", k.fy}, {"cx", k.cx}, {"cy", k.cy}, {"width", k.width}, {"height", k.height}};
  if (r.features) {
    json points = json::array();
    // Keypoints are flattened to x0, y0, x1, y1 and so on, the order DecodeFeatures pairs up
    // again.
    for (const auto& p : r.features->keypoints) {
      points.push_back(p.x);
      points.push_back(p.y);
    }
    j["features"] = {{"keypoints", std::move(points)}, {"descriptors", EncodeBase64(r.features->descriptors)}};
  } else {
    j["image"] = {{"format", "gray8"}, {"data", EncodeBase64(r.gray)}};
  }
  return j.dump();
}

LocalizeRequest DecodeLocalizeRequest(std::string_view body) {
  json j = ParseObject(body, "the request");
  OnlyKeys(j, "the request ", {"mapIdentifier", "intrinsics", "image", "features"});
  LocalizeRequest r;
  r.mapIdentifier = Text(j, "", "mapIdentifier", VpsLimits::kMaxMapIdentifierBytes);
  if (r.mapIdentifier.find_first_not_of(" \t\r\n") == std::string::npos)
    Bad("mapIdentifier is empty or only white space");
  // Decoded before the picture or features, since both are checked against the width and height.
  r.intrinsics = DecodeIntrinsics(Field(j, "", "intrinsics"));
  bool hasImage = j.contains("image"), hasFeatures = j.contains("features");
  // Equal flags mean that both are present or neither is.
  if (hasImage == hasFeatures) Bad("the request must carry exactly one of image and features");
  if (hasImage) {
    const json& image = j["image"];
    if (!image.is_object()) Bad("image is not an object");
    OnlyKeys(image, "image ", {"format", "data"});
    if (Text(image, "image.", "format", 16) != "gray8") Bad("image.format is not \"gray8\"");
    // Each side may reach 4096, yet 4096 × 4096 is far above the 2073600 pixels allowed, so the
    // product needs its own limit. It is checked before the data is decoded.
    size_t pixels = static_cast<size_t>(r.intrinsics.width) * static_cast<size_t>(r.intrinsics.height);
    if (pixels > VpsLimits::kMaxImagePixels)
      Bad("the picture has more than " + std::to_string(VpsLimits::kMaxImagePixels) + " pixels");
    r.gray = Bytes(image, "image.", "data", pixels);
    if (r.gray.size() != pixels)
      Bad("image.data holds " + std::to_string(r.gray.size()) + " bytes, not width × height = " +
          std::to_string(pixels));
  } else {
    r.features = DecodeFeatures(j["features"], r.intrinsics);
  }
  return r;
}

// Writes either the pose or the reason, never both: whatever a localized response holds in reason,
// failedCheck or distance is dropped. The three counts go out in both cases. A number that is not
// finite is written as null, which the decoder refuses.
std::string EncodeLocalizeResponse(const LocalizeResponse& r) {
  json j;
  j["status"] = r.localized ? "localized" : "failed";
  j["mapIdentifier"] = r.mapIdentifier;
  if (r.localized) {
    j["position"] = {r.position.x, r.position.y, r.position.z};
    j["rotation"] = {r.rotation.x, r.rotation.y, r.rotation.z, r.rotation.w};
    j["confidence"] = r.confidence;
  } else {
    j["reason"] = r.reason;
    j["message"] = r.message;
    if (r.failedCheck)
      j["failedCheck"] = {{"name", r.failedCheck->name}, {"value", r.failedCheck->value}, {"limit", r.failedCheck->limit}};
    if (r.distance) j["distance"] = *r.distance;
  }
  j["features"] = r.features;
  j["matches"] = r.matches;
  j["inliers"] = r.inliers;
  return j.dump();
}

// Fields that are not read here are ignored rather than refused, so a reply may carry more than
// this decoder knows.
LocalizeResponse DecodeLocalizeResponse(std::string_view body) {
  json j = ParseObject(body, "the reply");
  LocalizeResponse r;
  std::string status = Text(j, "", "status", 16);
  if (status != "localized" && status != "failed") Bad("status is \"" + status + "\", not localized or failed");
  r.localized = status == "localized";
  r.mapIdentifier = Text(j, "", "mapIdentifier", VpsLimits::kMaxMapIdentifierBytes);
  r.features = Int(j, "", "features", 0, 1 << 30);
  r.matches = Int(j, "", "matches", 0, 1 << 30);
  r.inliers = Int(j, "", "inliers", 0, 1 << 30);
  if (r.localized) {
    const json& p = Field(j, "", "position");
    const json& q = Field(j, "", "rotation");
    if (!p.is_array() || p.size() != 3) Bad("position is not three numbers");
    if (!q.is_array() || q.size() != 4) Bad("rotation is not four numbers");
    float v[7];
    for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(Number(p[i], "position"));
    for (int i = 0; i < 4; ++i) v[3 + i] = static_cast<float>(Number(q[i], "rotation"));
    // Number checks the double, but a value such as 1e300 is finite there and no longer fits a
    // float.
    for (float f : v)
      if (!std::isfinite(f)) Bad("the pose is out of range");
    r.position = {v[0], v[1], v[2]};
    float norm = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5] + v[6] * v[6]);
    // Written as a negated range so that a NaN norm is refused too. Small rounding errors are
    // accepted and divided out below: (0, 0, 0, 1.2) becomes (0, 0, 0, 1), while all zeros are
    // refused before the division.
    if (!(norm > 0.5f && norm < 1.5f)) Bad("rotation is not a unit quaternion");
    r.rotation = engine::Quaternion(v[3] / norm, v[4] / norm, v[5] / norm, v[6] / norm);
    r.confidence = Float(j, "", "confidence");
    if (r.confidence < 0.0f || r.confidence > 1.0f) Bad("confidence is outside 0..1");
  } else {
    r.reason = Text(j, "", "reason", 64);
    r.message = Text(j, "", "message", 4096);
    // Optional fields: absent from earlier services, checked like the others when present.
    if (j.contains("failedCheck")) {
      const json& c = j["failedCheck"];
      if (!c.is_object()) Bad("failedCheck is not an object");
      VpsFailedCheck check;
      check.name = Text(c, "failedCheck.", "name", 32);
      check.value = Measure(c, "failedCheck.", "value");
      check.limit = Measure(c, "failedCheck.", "limit");
      r.failedCheck = check;
    }
    if (j.contains("distance")) {
      r.distance = Measure(j, "", "distance");
      if (*r.distance < 0.0f) Bad("distance is negative");
    }
  }
  return r;
}

std::string EncodeErrorReply(const VpsErrorReply& reply) {
  return json{{"error", VpsErrorName(reply.code)}, {"message", reply.message}}.dump();
}

// Any body that breaks the rules gives nullopt, for example an HTML page from a proxy, so callers
// need no handler for VpsProtocolError.
std::optional<VpsErrorReply> DecodeErrorReply(std::string_view body) {
  try {
    json j = ParseObject(body, "the reply");
    std::string name = Text(j, "", "error", 32);
    VpsErrorReply reply;
    reply.message = Text(j, "", "message", 4096);
    // An unknown name matches nothing and leaves the code at its default, Internal, while the
    // message is kept.
    for (auto code : {VpsErrorCode::BadRequest, VpsErrorCode::RequestTooLarge, VpsErrorCode::MapNotFound,
                      VpsErrorCode::NotFound, VpsErrorCode::MethodNotAllowed, VpsErrorCode::Internal,
                      VpsErrorCode::UnsupportedEncoding, VpsErrorCode::RequestTimeout, VpsErrorCode::Busy})
      if (name == VpsErrorName(code)) reply.code = code;
    return reply;
  } catch (const VpsProtocolError&) {
    return std::nullopt;
  }
}

}  // namespace arplatform::localization
