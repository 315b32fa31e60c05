/*
 * Tests image detection end to end: a simulated device looks at posters in its room, a manager
 * supplies the wanted pictures, and the session's anchor events are recorded. The fixture prepares
 * device, manager and pictures; each test adds images, runs a session, attaches an AnchorLog, then
 * aims the camera and advances frames. Detection spans several steps, so checks follow a run of
 * frames, except removals, which must show after one. Event counts add up over a whole test and
 * are not reset between its phases.
 */
#include "arplatform/imagedetection/image_tracking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "arplatform/ar_test_support.h"
#include "arplatform/imagedetection/ar_image_detection_manager.h"
#include "arplatform/sim/world.h"

namespace arplatform {
namespace {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;
using test::ARDevice;

// The width is the picture's printed size in metres. Positions are solved from it, so a wrong
// width would shift the anchor's distance even if the picture is recognised.
std::shared_ptr<ARReferenceImage> PosterImage(const std::string& name, const std::string& file, float width) {
  const std::string path =
      (std::filesystem::path(sim::World::DefaultEnvironmentPath()).parent_path() / "images" / file).string();
  return ARReferenceImageFactory::Create(name, path, width, ImageOrientation::Up);
}

// A picture that hangs nowhere in the room: a wood texture of the floor's kind is everywhere,
// so use the sky's clouds, which only the window shows far away and small.
std::shared_ptr<ARReferenceImage> PictureNotInTheRoom() {
  const std::string path =
      (std::filesystem::path(sim::World::DefaultEnvironmentPath()).parent_path() / "textures" / "fabric.jpg").string();
  return ARReferenceImageFactory::Create("notInTheRoom", path, 0.5f, ImageOrientation::Up);
}

// The poster's pose in environment coordinates as an image anchor has it: x to the picture's
// right, y out of its face, z up.
Matrix4x4 PosterPose(const sim::EnvironmentPoster& p) {
  // The quarter turn about x takes y to the poster's back direction, which LookAt below also
  // treats as out of the face, and takes z to the poster's up.
  Quaternion faceOut = p.rotation * Quaternion::Euler(-90, 0, 0);
  return Matrix4x4::TRS(p.position, faceOut, Vector3::one());
}

// Throws on an unknown name, so a misspelt poster fails the test instead of aiming the camera
// somewhere arbitrary.
const sim::EnvironmentPoster& Poster(ARDevice& d, const std::string& name) {
  for (const auto& p : d.device().world().description().posters)
    if (p.name == name) return p;
  throw std::runtime_error("no poster " + name);
}

// Counts the image anchors a session reports, by event.
struct AnchorLog {
  // The callbacks capture this, so a log must stay where it was constructed while it is
  // subscribed.
  explicit AnchorLog(ARSession& s) {
    subs.Add(s.anchorsAdded().Subscribe([this](const ARSession::AnchorList& l) { Note(l, added); }));
    subs.Add(s.anchorsUpdated().Subscribe([this](const ARSession::AnchorList& l) { Note(l, updated); }));
    subs.Add(s.anchorsRemoved().Subscribe([this](const ARSession::AnchorList& l) { Note(l, removed); }));
  }
  void Note(const ARSession::AnchorList& list, std::map<std::string, int>& counts) {
    for (const auto& a : list)
      if (auto* image = dynamic_cast<ARImageAnchor*>(a.get())) {
        ++counts[image->referenceImage().name()];
        // Removal events are stored here too, so after a removal this still holds the removed
        // anchor.
        latest[image->referenceImage().name()] = a;
      }
  }
  std::map<std::string, int> added, updated, removed;
  std::map<std::string, std::shared_ptr<ARAnchor>> latest;
  // Declared last and therefore destroyed first, before the maps the callbacks write to.
  engine::SubscriptionSet subs;
};

class ImageDetection : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes session and environment coordinates coincide, so anchor transforms can be compared
    // directly with PosterPose.
    d.device().settings().trackingOriginAtEnvironmentOrigin = true;
    manager = d.app->CreateObject("Images")->AddComponent<ARImageDetectionManager>();
    crowd = PosterImage("crowd", "crowd.jpg", 0.8f);
    yeti = PosterImage("yeti", "yeti.jpg", 0.45f);
    elsewhere = PictureNotInTheRoom();
  }
  // The distance is measured along the poster's normal and sideways along its width, so the true
  // range is longer: 1.3 and 0.75 give about 1.5 m at 30 degrees. The position is set first
  // because the aim depends on it.
  void LookAt(const std::string& poster, float distance, float sideways = 0.0f) {
    const auto& p = Poster(d, poster);
    Vector3 out = p.rotation * Vector3::back(), right = p.rotation * Vector3::right();
    d.device().cameraRig().SetPose({p.position + out * distance + right * sideways, 0, 0});
    d.device().cameraRig().LookAt(p.position);
  }

  ARDevice d;
  ARImageDetectionManager* manager = nullptr;
  std::shared_ptr<ARReferenceImage> crowd, yeti, elsewhere;
};

TEST_F(ImageDetection, FindsOnlyPicturesThatHangInTheRoomAtTheirPoses) {
  manager->AddImage(crowd);
  manager->AddImage(yeti);
  manager->AddImage(elsewhere);
  auto session = d.RunSession();
  AnchorLog log(*session);
  LookAt("crowd", 1.6f, 0.3f);
  d.Frames(40);
  EXPECT_EQ(log.added["crowd"], 1);
  // Uses count because operator[] would insert a zero entry for the name, and a later count or
  // empty check would then see it.
  EXPECT_EQ(log.added.count("yeti"), 0u) << "the yeti poster is out of view";
  LookAt("yeti", 1.2f, -0.2f);
  d.Frames(40);
  EXPECT_EQ(log.added["yeti"], 1);
  // Still one: leaving the view does not remove an anchor, only dropping its image from the wanted
  // sets does.
  EXPECT_EQ(log.added["crowd"], 1) << "the crowd stays one anchor";
  // Sweep the room: the picture that no poster shows is never found.
  for (const char* name : {"crowd", "yeti", "mountains"}) {
    LookAt(name, 1.5f);
    d.Frames(15);
  }
  EXPECT_EQ(log.added.count("notInTheRoom"), 0u);

  for (const char* name : {"crowd", "yeti"}) {
    // Stops the test here if no anchor was ever reported, before the null pointer is dereferenced.
    ASSERT_TRUE(log.latest[name]) << name;
    const Matrix4x4 truth = PosterPose(Poster(d, name));
    const Matrix4x4& seen = log.latest[name]->transform();
    // Allows 1 cm and 2 degrees against the poster's true pose, a check on the refined and blended
    // result rather than on mere recognition.
    EXPECT_LT((seen.GetPosition() - truth.GetPosition()).magnitude(), 0.01f) << name;
    EXPECT_LT(Quaternion::Angle(seen.rotation(), truth.rotation()), 2.0f) << name;
  }
}

TEST_F(ImageDetection, APosterOfAnotherPictureDoesNotMatchAndSmallPicturesAreNotSeen) {
  manager->AddImage(crowd);
  auto session = d.RunSession();
  AnchorLog log(*session);
  LookAt("yeti", 1.0f);
  d.Frames(30);
  LookAt("mountains", 1.5f);
  d.Frames(30);
  // Checking for an empty map works because nothing has indexed it by name before.
  EXPECT_TRUE(log.added.empty()) << "no other poster is taken for the crowd";
  // The same picture that other tests find from 1.5 to 2 m; only the range rules it out here.
  LookAt("crowd", 5.5f);
  d.Frames(30);
  EXPECT_TRUE(log.added.empty()) << "the crowd is too small from across the room";
}

TEST_F(ImageDetection, PostersAreFoundFromTheSideAsWellAsFromTheFront) {
  auto mountains = PosterImage("mountains", "mountains.jpg", 0.9f);
  manager->AddImage(crowd);
  manager->AddImage(yeti);
  manager->AddImage(mountains);
  auto session = d.RunSession();
  AnchorLog log(*session);
  struct View {
    const char* poster;
    float distance, sideways;
  };
  // About 30 degrees off the poster's axis, as a person walking by sees it.
  const View views[] = {{"yeti", 1.3f, 0.75f}, {"crowd", 1.8f, -1.0f}, {"mountains", 1.8f, 1.0f}};
  // All three pictures are wanted throughout, so each view also has to pick the right one among
  // them. The counts show that no poster gained a second anchor by the time it is checked.
  for (const View& v : views) {
    LookAt(v.poster, v.distance, v.sideways);
    d.Frames(30);
    EXPECT_EQ(log.added[v.poster], 1) << v.poster;
  }
}

TEST_F(ImageDetection, PoseRefinesThenStaysSteadyWhileTheCameraMoves) {
  manager->AddImage(crowd);
  auto session = d.RunSession();
  AnchorLog log(*session);
  LookAt("crowd", 2.0f, -0.4f);
  // Long enough for the first sighting to be collected; the poses gathered below then show how the
  // anchor behaves from there on.
  d.Frames(12);
  ASSERT_EQ(log.added["crowd"], 1);
  std::vector<Matrix4x4> poses;
  for (int step = 0; step < 12; ++step) {
    // Over the twelve steps the distance grows from 1.6 to 2.15 m and the sideways offset goes
    // from -0.4 to 0.37 m, crossing the poster's axis.
    LookAt("crowd", 1.6f + 0.05f * step, -0.4f + 0.07f * step);
    d.Frames(6);
    poses.push_back(log.latest["crowd"]->transform());
  }
  EXPECT_GE(log.updated["crowd"], 6) << "each sighting refines the pose";
  // The first four poses are left out while blending settles. The rest are compared with the last
  // pose, not with the truth, because this test is about steadiness.
  for (size_t i = 4; i < poses.size(); ++i) {
    EXPECT_LT((poses[i].GetPosition() - poses.back().GetPosition()).magnitude(), 0.01f) << i;
    EXPECT_LT(Quaternion::Angle(poses[i].rotation(), poses.back().rotation()), 2.0f) << i;
  }
}

TEST_F(ImageDetection, ImagesTakenOutOfTheSetAreRemovedAndFoundAgainWhenPutBack) {
  manager->AddImage(crowd);
  auto session = d.RunSession();
  AnchorLog log(*session);
  LookAt("crowd", 1.5f);
  d.Frames(15);
  ASSERT_EQ(log.added["crowd"], 1);
  // Holding the shared pointer keeps the removed anchor alive, so its flag and identifier can
  // still be read further down.
  auto first = log.latest["crowd"];

  manager->RemoveImage(crowd);
  // One frame is enough because Step drops unwanted images' anchors before it considers whether a
  // detection is due.
  d.Frames(1);
  EXPECT_EQ(log.removed["crowd"], 1) << "removed at the next step";
  EXPECT_TRUE(first->removed());
  d.Frames(15);
  // Also covers a job that was in flight at the removal: Collect drops sightings of images no
  // longer wanted.
  EXPECT_EQ(log.added["crowd"], 1) << "not looked for any more";

  manager->AddImage(crowd);
  d.Frames(15);
  EXPECT_EQ(log.added["crowd"], 2) << "found again";
  // Tracking does not remember the earlier anchor, so the same picture comes back under a new
  // identifier.
  EXPECT_NE(log.latest["crowd"]->identifier(), first->identifier());

  manager->DisableFeatures();
  d.Frames(1);
  // The second removal in total: one from RemoveImage above, one from disabling the manager.
  EXPECT_EQ(log.removed["crowd"], 2) << "a disabled manager's images are not tracked";
  d.Frames(15);
  EXPECT_EQ(log.added["crowd"], 2);
  manager->EnableFeatures();
  d.Frames(15);
  // Enabling alone brings the picture back without adding it again, so the manager kept its set
  // while disabled.
  EXPECT_EQ(log.added["crowd"], 3);
}

}  // namespace
}  // namespace arplatform
