/*
 * Runs positioning requests end to end, in process through VpsService::Handle and over loopback
 * HTTP through VpsServer, and compares the answers with known poses in a simulated world. Requests
 * are encoded to their wire text first, and replies are sorted into kinds such as answered,
 * refused, timed out or unreachable. A picture that fails to localize still counts as answered,
 * while a request the service cannot serve is refused with a code. The HTTP tests bind port 0, so
 * the system picks a free port, which has to be read back after Start.
 */
#include "arplatform/localization/vps_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <httplib.h>

#include "arplatform/localization/localization_test_support.h"
#include "arplatform/localization/vps_client.h"
#include "arplatform/localization/vps_server.h"

using namespace arplatform;
using namespace arplatform::localization;

namespace {

// Shared because VpsServer is given the service by shared pointer. Settings go in here, since the
// service has no call to change them afterwards.
std::shared_ptr<VpsService> SofaService(VpsServiceSettings settings = {}) {
  auto service = std::make_shared<VpsService>(settings);
  service->AddMap(vps_testing::SofaMap());
  return service;
}

// Goes through the encoded request and Handle instead of calling Localize, so an unknown map comes
// back as a status and body to read, not as a thrown VpsProtocolError.
VpsCallResult Embedded(const VpsService& service, const LocalizeRequest& request) {
  VpsReply reply = service.Handle("POST", "/v1/localize", EncodeLocalizeRequest(request));
  return ReadVpsReply(reply.status, reply.body);
}

}  // namespace

TEST(VpsService, APictureOfThePlaceLocalizesAndOneLookingAwayFails) {
  auto service = SofaService();
  VpsCallResult at = Embedded(*service, vps_testing::PictureRequest(vps_testing::FacingTheSofa()));
  ASSERT_EQ(at.kind, VpsCallResult::Kind::Answered) << at.error;
  ASSERT_TRUE(at.response.localized) << at.response.message;
  // The true pose is camera to map, the same frame the answer is given in, so position and
  // rotation compare directly: within 5 cm and 3 degrees.
  auto truth = vps_testing::TrueCameraToMap(vps_testing::FacingTheSofa());
  EXPECT_LT((at.response.position - truth.GetPosition()).magnitude(), 0.05f);
  EXPECT_LT(engine::Quaternion::Angle(at.response.rotation, truth.rotation()), 3.0f);

  // Looking away is a valid question with a negative answer: the kind stays Answered, `localized`
  // is false, and the reason must say why.
  VpsCallResult away = Embedded(*service, vps_testing::PictureRequest(vps_testing::FacingAway()));
  ASSERT_EQ(away.kind, VpsCallResult::Kind::Answered) << away.error;
  EXPECT_FALSE(away.response.localized);
  EXPECT_FALSE(away.response.reason.empty());
}

TEST(VpsService, RefusesWhatItCannotAnswerWithItsCode) {
  auto service = SofaService();
  // Well formed except that the service holds no such map, so the refusal comes from the map
  // lookup and not from decoding.
  auto unknownMap = EncodeLocalizeRequest(vps_testing::PictureRequest(vps_testing::FacingTheSofa(), "attic"));
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
    const char* error;
  };
  // Two cases share status 404 but differ in their code, MapNotFound for a missing map and
  // NotFound for an unknown path, so the status alone does not tell them apart. A known path with
  // the wrong method gives 405.
  const std::vector<Case> cases = {
      {"POST", "/v1/localize", "{not json", 400, "BadRequest"},
      {"POST", "/v1/localize", unknownMap, 404, "MapNotFound"},
      {"GET", "/v1/localize", "", 405, "MethodNotAllowed"},
      {"GET", "/v2/anything", "", 404, "NotFound"},
  };
  for (const auto& c : cases) {
    VpsReply reply = service->Handle(c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.path;
    // A refusal's body must itself decode; the assertion stops the test before `refusal` is
    // dereferenced.
    auto refusal = DecodeErrorReply(reply.body);
    ASSERT_TRUE(refusal) << reply.body;
    EXPECT_STREQ(VpsErrorName(refusal->code), c.error);
    EXPECT_NE(reply.summary.find(c.error), std::string::npos) << reply.summary;
  }
  VpsReply maps = service->Handle("GET", "/v1/maps", "");
  EXPECT_EQ(maps.status, 200);
  EXPECT_NE(maps.body.find("\"identifier\":\"living_room_sofa\""), std::string::npos) << maps.body;
}

TEST(VpsService, ServesOverHttpAndStaysUpAfterBadRequests) {
  VpsServer server(SofaService(), {.bindAddress = "127.0.0.1", .port = 0});
  std::vector<std::string> lines;
  // Set before Start, because the first line checked at the end is the one announcing the address.
  server.log = [&](engine::LogType, const std::string& line) { lines.push_back(line); };
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  VpsEndpoint endpoint{"127.0.0.1", server.Port()};

  httplib::Client raw(endpoint.host, endpoint.port);
  // The body is 100 bytes over the limit and is not JSON either. Getting 413 instead of 400 shows
  // that size is judged before content.
  auto tooLarge = raw.Post("/v1/localize", std::string(VpsLimits::kMaxBodyBytes + 100, 'x'), "application/json");
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->status, 413);
  EXPECT_NE(tooLarge->body.find("RequestTooLarge"), std::string::npos) << tooLarge->body;
  // Valid JSON whose identifier is a number: parsing succeeds, but the request is still refused
  // with 400.
  auto bad = raw.Post("/v1/localize", "{\"mapIdentifier\": 1}", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);

  // These calls follow two refused requests on the same server, which is what shows that it stayed
  // up.
  VpsHttpCall call;
  VpsCallResult result =
      call.Localize(endpoint, EncodeLocalizeRequest(vps_testing::PictureRequest(vps_testing::FacingTheSofa())), 10.0);
  ASSERT_EQ(result.kind, VpsCallResult::Kind::Answered) << result.error;
  EXPECT_TRUE(result.response.localized);
  result = call.Localize(
      endpoint, EncodeLocalizeRequest(vps_testing::PictureRequest(vps_testing::FacingTheSofa(), "attic")), 10.0);
  EXPECT_EQ(result.kind, VpsCallResult::Kind::Refused);
  EXPECT_EQ(result.refusal, VpsErrorCode::MapNotFound);
  server.Stop();
  EXPECT_NE(lines.front().find("listening on http://127.0.0.1:"), std::string::npos);
  // The listening line and one for each of the four requests make 5; further lines are allowed.
  EXPECT_GE(lines.size(), 5u);
}

TEST(VpsService, ACallEndsAtItsTimeLimitOrWhenNothingListens) {
  VpsServiceSettings slow;
  // The answer waits 1 s against a limit of 0.2 s, so the call has to give up first even though
  // the request itself is good.
  slow.answerDelaySeconds = 1.0;
  VpsServer server(SofaService(slow), {.bindAddress = "127.0.0.1", .port = 0});
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  VpsHttpCall call;
  auto body = EncodeLocalizeRequest(vps_testing::PictureRequest(vps_testing::FacingTheSofa()));
  VpsCallResult late = call.Localize({"127.0.0.1", server.Port()}, body, 0.2);
  EXPECT_EQ(late.kind, VpsCallResult::Kind::TimedOut) << late.error;
  EXPECT_NE(late.error.find("request time limit of 0.2 s"), std::string::npos) << late.error;
  // Kept before stopping, so that the same port can be called again once nobody listens on it.
  uint16_t port = server.Port();
  server.Stop();
  VpsCallResult nobody = call.Localize({"127.0.0.1", port}, body, 2.0);
  EXPECT_EQ(nobody.kind, VpsCallResult::Kind::Unreachable) << nobody.error;
}

TEST(VpsService, EndpointTextsAreCheckedBeforeUse) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
    const char* error;
  };
  // A missing port means 80, and a lone trailing slash is accepted where a longer path is not.
  // 70000 must be refused before it is narrowed, as a uint16_t would turn it into 4464. Host and
  // port of the failing rows are not compared.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:7780", true, "127.0.0.1", 7780, ""},
      {"http://vps.local/", true, "vps.local", 80, ""},
      {"", false, "", 0, "does not start with http://"},
      {"https://vps.local", false, "", 0, "does not start with http://"},
      {"127.0.0.1:7780", false, "", 0, "does not start with http://"},
      {"http://", false, "", 0, "names no host"},
      {"http://host:", false, "", 0, "port that is not a number"},
      {"http://host:70000", false, "", 0, "outside 1..65535"},
      {"http://host:12ab", false, "", 0, "port that is not a number"},
      {"http://host/v1/localize", false, "", 0, "has a path"},
      {"http://ho st:1", false, "", 0, "cannot be in a host name"},
  };
  for (const auto& c : cases) {
    VpsEndpoint endpoint;
    std::string error;
    EXPECT_EQ(ParseVpsEndpoint(c.text, endpoint, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(endpoint.host, c.host);
      EXPECT_EQ(endpoint.port, c.port);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
  }
}

TEST(VpsService, MapsLoadFromAFolderAndUnknownPlacesHaveNone) {
  // The process id keeps test processes running at the same time out of each other's folder; the
  // removal clears leftovers of an earlier run with the same id.
  auto dir = std::filesystem::temp_directory_path() / ("torv_vps_service_test." + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The folder exists but is empty, which is an error and not an empty list.
  EXPECT_THROW(LoadVpsMaps(dir.string()), VpsMapError);
  // The extension matters: a folder is searched for *.torvmap files only.
  SaveVpsMap(*vps_testing::SofaMap(), (dir / "sofa.torvmap").string());
  auto maps = LoadVpsMaps(dir.string());
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0]->size(), vps_testing::SofaMap()->size());
  std::filesystem::remove_all(dir);
  EXPECT_EQ(MapOfPlace(sim::World::Default(), "attic"), nullptr);
}

// A request for any place is answered by the place the picture shows, named in the answer.
TEST(VpsService, ARequestForAnyPlaceFindsThePlaceThePictureShows) {
  auto world = sim::World::Default();
  VpsService service;
  // With two maps held and two retrieval candidates by default, both places can be tried, so the
  // test judges the final answer and not the ranking.
  service.AddMap(MapOfPlace(world, "living_room_window"));
  service.AddMap(vps_testing::SofaMap());

  VpsCallResult sofa = Embedded(service, vps_testing::PictureRequest(vps_testing::FacingTheSofa(), kAnyPlace));
  ASSERT_EQ(sofa.kind, VpsCallResult::Kind::Answered) << sofa.error;
  ASSERT_TRUE(sofa.response.localized) << sofa.response.message;
  EXPECT_EQ(sofa.response.mapIdentifier, "living_room_sofa");
  const auto truth = vps_testing::TrueCameraToMap(vps_testing::FacingTheSofa());
  EXPECT_LT((sofa.response.position - truth.GetPosition()).magnitude(), 0.05f);

  // One of the window map's own viewpoints (world poses).
  const sim::MappedPlace* window = nullptr;
  for (const auto& place : world->description().places)
    if (place.identifier == "living_room_window") window = &place;
  ASSERT_NE(window, nullptr);
  // Takes the fourth viewpoint, so the place must yield at least four.
  const auto view = MapViewpoints(*world, *window, {})[3];
  LocalizeRequest request;
  request.mapIdentifier = kAnyPlace;
  request.intrinsics = vision::PinholeIntrinsics::FromVerticalFov(55.0f, 360, 640);
  vision::CameraImage image;
  // Rendered with the same intrinsics that the request carries; the pose is worked out from both,
  // so they must agree.
  vision::RenderCameraImage(*world, view, request.intrinsics, image, false, 30.0f, *test::TestTasks());
  request.gray = std::move(image.gray);
  VpsCallResult seen = Embedded(service, request);
  ASSERT_EQ(seen.kind, VpsCallResult::Kind::Answered) << seen.error;
  EXPECT_TRUE(seen.response.localized) << seen.response.message;
  EXPECT_EQ(seen.response.mapIdentifier, "living_room_window");
}
