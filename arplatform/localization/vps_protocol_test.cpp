/*
 * Tests the message codecs in both directions: what is encoded must decode to the same values, and
 * bodies with one thing wrong must be refused with a message that names it. Most bad bodies start
 * from a valid encoded message and change a single field, so the refusal can be put down to that
 * change. FeatureRequest provides the valid request, and RequestError returns the text of its
 * refusal.
 */
#include "arplatform/localization/vps_protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace arplatform;
using namespace arplatform::localization;

namespace {

// A tiny but valid request: an 8 × 6 picture, two keypoints inside it and 64 descriptor bytes. The
// coordinates are exact in binary, so they can be compared for equality after the trip through
// JSON.
LocalizeRequest FeatureRequest() {
  LocalizeRequest r;
  r.mapIdentifier = "den";
  r.intrinsics = vision::PinholeIntrinsics::FromVerticalFov(60.0f, 8, 6);
  vision::ImageFeatures f;
  f.keypoints = {{1.5f, 2.0f}, {7.0f, 5.5f}};
  for (int i = 0; i < 2 * vision::kDescriptorBytes; ++i) f.descriptors.push_back(static_cast<uint8_t>(i * 7));
  r.features = f;
  return r;
}

// The code is compared only when decoding throws. A body that is accepted gives no message, and
// the caller's search for the expected text then fails.
std::string RequestError(const std::string& body, VpsErrorCode expected = VpsErrorCode::BadRequest) {
  try {
    DecodeLocalizeRequest(body);
  } catch (const VpsProtocolError& e) {
    EXPECT_EQ(e.code(), expected) << body;
    return e.what();
  }
  return "";
}

}  // namespace

TEST(VpsProtocol, RequestsRoundTripWithFeaturesOrAPicture) {
  LocalizeRequest back = DecodeLocalizeRequest(EncodeLocalizeRequest(FeatureRequest()));
  EXPECT_EQ(back.mapIdentifier, "den");
  EXPECT_EQ(back.intrinsics.width, 8);
  EXPECT_FLOAT_EQ(back.intrinsics.fy, FeatureRequest().intrinsics.fy);
  ASSERT_TRUE(back.features);
  EXPECT_EQ(back.features->keypoints, FeatureRequest().features->keypoints);
  EXPECT_EQ(back.features->descriptors, FeatureRequest().features->descriptors);

  LocalizeRequest picture = FeatureRequest();
  // The encoder prefers features, so they have to go for the picture to be sent.
  picture.features.reset();
  // 48 bytes is 8 × 6, the exact size the decoder demands for these intrinsics.
  picture.gray.assign(48, 200);
  back = DecodeLocalizeRequest(EncodeLocalizeRequest(picture));
  EXPECT_FALSE(back.features);
  EXPECT_EQ(back.gray, picture.gray);
}

TEST(VpsProtocol, BadRequestsAreRefusedNamingTheField) {
  const nlohmann::json good = nlohmann::json::parse(EncodeLocalizeRequest(FeatureRequest()));
  // Works on a copy of the good request, so changes do not add up from case to case.
  auto with = [&](const std::function<void(nlohmann::json&)>& change) {
    nlohmann::json j = good;
    change(j);
    return j.dump();
  };
  struct Case {
    std::string body;
    const char* error;
  };
  // The expected texts also pin down the order of the checks. Twenty brackets are refused for
  // their nesting, before the parser could find that they are no object. A keypoint at x = 8.0 in
  // a picture 8 wide is the first value outside. "AAAA" decodes to 3 bytes, where two keypoints
  // need 64.
  const std::vector<Case> cases = {
      {"", "not valid JSON"},
      {"{\"mapIdentifier\": ", "not valid JSON"},
      {"[1, 2]", "not a JSON object"},
      {std::string(20, '[') + std::string(20, ']'), "nests deeper than 8 levels"},
      {with([](auto& j) { j.erase("mapIdentifier"); }), "mapIdentifier is missing"},
      {with([](auto& j) { j["mapIdentifier"] = "  \t"; }), "mapIdentifier is empty or only white space"},
      {with([](auto& j) { j["mapIdentifier"] = std::string(129, 'm'); }), "longer than 128 bytes"},
      {with([](auto& j) { j["mapIdentifier"] = 5; }), "mapIdentifier is not a text"},
      {with([](auto& j) { j["extra"] = 1; }), "unknown field \"extra\""},
      {with([](auto& j) { j["intrinsics"]["fx"] = "abc"; }), "intrinsics.fx is not a number"},
      {with([](auto& j) { j["intrinsics"]["fx"] = -3; }), "fx and fy must lie in"},
      {with([](auto& j) { j["intrinsics"]["cx"] = 100; }), "cx and cy must lie inside the picture"},
      {with([](auto& j) { j["intrinsics"]["width"] = 5000; }), "width is 5000, outside 1..4096"},
      {with([](auto& j) { j["intrinsics"]["height"] = 1.5; }), "height is not a whole number"},
      {with([](auto& j) { j["image"] = {{"format", "gray8"}, {"data", ""}}; }), "exactly one of image and features"},
      {with([](auto& j) { j.erase("features"); }), "exactly one of image and features"},
      {with([](auto& j) { j["features"]["keypoints"].push_back(1.0); }), "does not hold x, y pairs"},
      {with([](auto& j) { j["features"]["keypoints"][0] = 8.0; }), "keypoints[0] lies outside the picture"},
      {with([](auto& j) { j["features"]["descriptors"] = "AAAA"; }), "holds 3 bytes, not 32 for each of the 2"},
      {with([](auto& j) { j["features"]["descriptors"] = "A*=="; }), "descriptors is not Base64"},
      {with([](auto& j) {
         // Without this the request would carry both forms and be refused for that, before its
         // format is looked at.
         j.erase("features");
         j["image"] = {{"format", "rgb8"}, {"data", ""}};
       }),
       "image.format is not \"gray8\""},
      {with([](auto& j) {
         // Features go here for the same reason; the data then gives 3 bytes against the 48
         // pixels.
         j.erase("features");
         j["image"] = {{"format", "gray8"}, {"data", "AAAA"}};
       }),
       "image.data holds 3 bytes, not width × height = 48"},
  };
  for (const auto& c : cases) {
    std::string error = RequestError(c.body);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.body.substr(0, 200) << " gave: " << error;
  }
  // One byte over the limit. Blanks alone are not valid JSON either, so getting RequestTooLarge
  // shows that the size is checked before parsing.
  EXPECT_NE(RequestError(std::string(VpsLimits::kMaxBodyBytes + 1, ' '), VpsErrorCode::RequestTooLarge)
                .find("larger than 4194304 bytes"),
            std::string::npos);
}

TEST(VpsProtocol, RepliesRoundTripAndBadRepliesAreRefused) {
  LocalizeResponse r;
  r.localized = true;
  r.mapIdentifier = "den";
  r.position = {1, 2, 3};
  r.rotation = engine::Quaternion::Euler(10, 20, 30);
  r.confidence = 0.75f;
  r.features = 900;
  r.matches = 120;
  r.inliers = 100;
  LocalizeResponse back = DecodeLocalizeResponse(EncodeLocalizeResponse(r));
  EXPECT_TRUE(back.localized);
  EXPECT_EQ(back.position, r.position);
  // Compared by angle, not for equality, because the decoder divides the rotation by its norm and
  // may change the last digits.
  EXPECT_LT(engine::Quaternion::Angle(back.rotation, r.rotation), 0.01f);
  EXPECT_FLOAT_EQ(back.confidence, 0.75f);
  EXPECT_EQ(back.inliers, 100);

  // localized is left at its default of false, which selects the failure fields.
  LocalizeResponse failed;
  failed.mapIdentifier = "den";
  failed.reason = "NotEnoughMatches";
  failed.message = "12 of 400 features match the map";
  back = DecodeLocalizeResponse(EncodeLocalizeResponse(failed));
  EXPECT_FALSE(back.localized);
  EXPECT_EQ(back.reason, failed.reason);
  EXPECT_EQ(back.message, failed.message);

  auto body = nlohmann::json::parse(EncodeLocalizeResponse(r));
  body["confidence"] = 3;
  EXPECT_THROW(DecodeLocalizeResponse(body.dump()), VpsProtocolError);
  // Back to a valid confidence, so that the rotation is the only thing left to refuse.
  body["confidence"] = 0.5;
  // A norm of 0 lies outside the accepted 0.5 to 1.5.
  body["rotation"] = {0, 0, 0, 0};
  EXPECT_THROW(DecodeLocalizeResponse(body.dump()), VpsProtocolError);

  auto refusal = DecodeErrorReply(EncodeErrorReply({VpsErrorCode::MapNotFound, "no map \"x\" here"}));
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, VpsErrorCode::MapNotFound);
  // A body that is not JSON gives an empty result instead of an exception.
  EXPECT_FALSE(DecodeErrorReply("<html>"));
}

TEST(VpsProtocol, FailedAnswersMayNameTheirCheckAndDistance) {
  LocalizeResponse failed;
  failed.mapIdentifier = "den";
  failed.reason = "PoseRejected";
  failed.message = "the pose found lies 3.3 m from the place, outside its region of 3.0 m";
  failed.failedCheck = VpsFailedCheck{"region", 3.3f, 3.0f};
  failed.distance = 3.3f;
  LocalizeResponse back = DecodeLocalizeResponse(EncodeLocalizeResponse(failed));
  ASSERT_TRUE(back.failedCheck);
  EXPECT_EQ(back.failedCheck->name, "region");
  EXPECT_FLOAT_EQ(back.failedCheck->value, 3.3f);
  EXPECT_FLOAT_EQ(back.failedCheck->limit, 3.0f);
  ASSERT_TRUE(back.distance);
  EXPECT_FLOAT_EQ(*back.distance, 3.3f);

  // An answer of a service that sends neither still decodes; a success never carries them.
  auto body = nlohmann::json::parse(EncodeLocalizeResponse(failed));
  // Taking both fields out of a valid answer imitates a service that does not know them.
  body.erase("failedCheck");
  body.erase("distance");
  back = DecodeLocalizeResponse(body.dump());
  EXPECT_FALSE(back.failedCheck);
  EXPECT_FALSE(back.distance);
  EXPECT_EQ(back.reason, "PoseRejected");
  LocalizeResponse localized;
  localized.localized = true;
  localized.rotation = engine::Quaternion::identity();
  // Set on purpose on a success, to show that the encoder leaves it out.
  localized.failedCheck = failed.failedCheck;
  EXPECT_FALSE(nlohmann::json::parse(EncodeLocalizeResponse(localized)).contains("failedCheck"));

  // In turn: a check that is no object, one without its limit, one whose name is a number, then a
  // distance that is negative, one that is text and one beyond the limit of 1e9.
  for (const char* bad : {R"("failedCheck": 3)", R"("failedCheck": {"name": "region", "value": 1})",
                          R"("failedCheck": {"name": 7, "value": 1, "limit": 2})", R"("distance": -1)",
                          R"("distance": "far")", R"("distance": 1e12)"}) {
    // A default response is a failed one, which matters because the decoder reads these two fields
    // only for failures.
    LocalizeResponse plain;
    plain.reason = "X";
    std::string text = EncodeLocalizeResponse(plain);
    // Position 1 is just after the opening brace, so the bad field becomes the first member and
    // the rest of the answer stays valid.
    text.insert(1, std::string(bad) + ", ");
    EXPECT_THROW(DecodeLocalizeResponse(text), VpsProtocolError) << bad;
  }
}
