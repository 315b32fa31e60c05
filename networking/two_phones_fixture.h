// Test helper: two phones in one process, joined through one in-process hub, both running the
// same networking scene.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arplatform/net/network_hub.h"
#include "engine/ui/ui_system.h"
#include "networking/device_networking.h"
#include "networking/session_join_panel.h"

namespace Korvel::TORVExamples::testing {

// Runs both applications in step and records what each one logs. The member order matters: the hub
// is created before the applications that use it, and on destruction the subscriptions go first,
// before the logs they write into and the applications they listen to.
struct TwoPhones {
  std::shared_ptr<arplatform::net::NetworkHub> hub = arplatform::net::NetworkHub::Create();
  std::unique_ptr<engine::Application> a, b;
  std::vector<std::string> logA, logB;
  std::vector<engine::Subscription> subs;

  explicit TwoPhones(std::function<void(engine::Scene&)> build) {
    a = Make(build, logA);
    b = Make(build, logB);
    Frames(2);
  }
  std::unique_ptr<engine::Application> Make(const std::function<void(engine::Scene&)>& build,
                                            std::vector<std::string>& log) {
    auto app = std::make_unique<engine::Application>();
    app->Service<engine::UISystem>();
    app->Service<DeviceNetworking>().UseHub(hub);
    app->AddSceneToBuild("networking/Test.scene", build);
    app->LoadScene(0);
    // Subscribed after LoadScene, so messages logged during that call are not recorded.
    subs.push_back(app->log().logMessageReceived().Subscribe(
        [&log](const std::string& m, const std::string&, engine::LogType) { log.push_back(m); }));
    return app;
  }
  // `a` steps before `b` in each round, by a fixed 1/60 s; Frames(3) advances each by 0.05 s.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      a->Frame(1.0f / 60);
      b->Frame(1.0f / 60);
    }
  }
  static void Join(engine::Application& app, const std::string& id) {
    auto* panel = app.FindObjectOfType<SessionJoinPanel>();
    panel->idField->text(id);
    panel->Join();
  }
  // `a` joins three frames ahead of `b`, which fixes the order of arrival.
  void JoinBoth(const std::string& id) {
    Join(*a, id);
    Frames(3);
    Join(*b, id);
    Frames(3);
  }
  // Counts matching lines, not occurrences: a line holding the needle twice adds one.
  static size_t Count(const std::vector<std::string>& log, const std::string& needle) {
    size_t n = 0;
    for (const auto& l : log) n += l.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }
};

}  // namespace Korvel::TORVExamples::testing
