// Test helpers for the Pong scenes: two phones in the default living room on one in-process hub,
// each running a Pong scene with a feature cache of its own in a temporary folder (downloads
// finish in a frame unless slowed), joined through the scene's join button and brought to the
// stable state. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "arplatform/ar_hit_test_result.h"
#include "arplatform/preload/feature_preloader.h"
#include "arplatform/sharedar/shared_ar_test_support.h"
#include "engine/scene/game_object.h"
#include "engine/ui/ui_system.h"
#include "networking/pong/pong_table.h"

namespace Korvel::TORVExamples::Pong::testing {

inline void ExpectNear(engine::Vector3 a, engine::Vector3 b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class PongPhone : public arplatform::test::SharedARPhone {
 public:
  PongPhone(std::shared_ptr<arplatform::net::NetworkHub> hub, engine::Vector3 start, uint64_t seed,
            const std::function<void(engine::Scene&)>& build, double bytesPerSecond = 1e9,
            const std::filesystem::path& featureStore = {})
      : SharedARPhone(std::move(hub), start, seed),
        _cache(std::filesystem::temp_directory_path() /
               ("torv-pong-" + std::to_string(::getpid()) + "-" + std::to_string(seed) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    auto& preloader = app->Service<arplatform::FeaturePreloader>().settings();
    preloader.cacheDirectory = _cache;
    preloader.bytesPerSecond = bytesPerSecond;
    if (!featureStore.empty()) preloader.storeDirectory = featureStore;
    app->Service<engine::UISystem>();
    app->AddSceneToBuild("networking/Pong.scene", build);
    app->LoadScene(1);
    _sub = app->log().logMessageReceived().Subscribe(
        [this](const std::string& m, const std::string&, engine::LogType) { log.push_back(m); });
    app->Frame(arplatform::test::kFrame);
  }
  ~PongPhone() { std::filesystem::remove_all(_cache); }
  template <typename T>
  T& Find() {
    T* t = app->FindObjectOfType<T>(true);
    EXPECT_NE(t, nullptr);
    return *t;
  }
  size_t Count(const std::string& fragment) const {
    size_t n = 0;
    for (const auto& l : log) n += l.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }
  // The scene's AR session (the one the join button shares).
  arplatform::ARSession* arSession() { return Find<arplatform::ARSessionManager>().session().get(); }
  // Queues a tap at a touch position (pixels, origin bottom-left) for the next frame.
  void QueueTap(engine::Vector2 bottomLeft) {
    const engine::Vector2 p{bottomLeft.x, static_cast<float>(app->input().screen().height) - bottomLeft.y};
    app->input().QueueTouchDown(0, p);
    _pendingUp = p;
  }
  void AfterFrame() {
    if (_pendingUp) {
      app->input().QueueTouchUp(0, *_pendingUp);
      _pendingUp.reset();
    }
  }

  std::vector<std::string> log;

 private:
  std::filesystem::path _cache;  // this phone's feature cache, removed with it
  engine::Subscription _sub;
  std::optional<engine::Vector2> _pendingUp;
};

struct PongPair {
  explicit PongPair(const std::function<void(engine::Scene&)>& build)
      : host(hub, {0.4f, 1.3f, -2.4f}, 0xA11CEu, build), client(hub, {1.8f, 1.2f, -1.9f}, 0xB0Bu, build) {}

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      host.app->Frame(arplatform::test::kFrame);
      client.app->Frame(arplatform::test::kFrame);
      host.AfterFrame();
      client.AfterFrame();
    }
  }
  // Both press join (the host first) and are put into the stable state.
  void JoinAndSync() {
    host.Find<SharedSessionJoiner>().Join();
    Frames(3);
    client.Find<SharedSessionJoiner>().Join();
    Frames(3);
    for (auto* phone : {&host, &client}) phone->Find<SharedSessionJoiner>().session()->ForcePeerState(arplatform::PeerState::Stable);
    Frames(3);
  }
  // Both press join and localize for real: they sway sideways looking at the room's shoe until
  // both are stable (at most 20 s of frames); true when they are.
  bool JoinAndLocalize() {
    host.Find<SharedSessionJoiner>().Join();
    Frames(3);
    client.Find<SharedSessionJoiner>().Join();
    for (int i = 0; i < 60 * 20; ++i) {
      auto h = host.Find<SharedSessionJoiner>().session();
      auto c = client.Find<SharedSessionJoiner>().session();
      if (h->localPeerState() == arplatform::PeerState::Stable && c->localPeerState() == arplatform::PeerState::Stable)
        return true;
      host.SwayStep();
      client.SwayStep();
      Frames(1);
    }
    return false;
  }
  // A touch position on the host's screen that hits a detected plane, found within a few
  // seconds of frames (planes appear as the camera sees the floor).
  bool FindPlaneTouch(engine::Vector2 near, engine::Vector2& touch) {
    for (int i = 0; i < 60 * 6; ++i) {
      const arplatform::ARFrame* frame = host.arSession() ? host.arSession()->currentFrame() : nullptr;
      if (frame != nullptr)
        for (float dy : {0.0f, -200.0f, 200.0f, -400.0f})
          for (float dx : {0.0f, -200.0f, 200.0f}) {
            const engine::Vector2 t{near.x + dx, near.y + dy};
            if (!frame->HitTest(1080, 1920, t, arplatform::ARHitTestResultType::ExistingPlaneUsingExtent).empty()) {
              touch = t;
              return true;
            }
          }
      Frames(1);
    }
    return false;
  }

  std::shared_ptr<arplatform::net::NetworkHub> hub = arplatform::net::NetworkHub::Create();
  PongPhone host;
  PongPhone client;
};

}  // namespace Korvel::TORVExamples::Pong::testing
