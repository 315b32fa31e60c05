// Test helper: two phones in one process (one hub, one world) running the same shared-AR sample
// scene, looking at the living room's shoe, each with a feature cache of its own in a temporary
// folder (two downloads into one folder would race) and downloads fast enough to finish in a
// frame unless told otherwise. Test-only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "arplatform/preload/feature_preloader.h"
#include "arplatform/sharedar/shared_ar_test_support.h"
#include "engine/ui/ui_system.h"
#include "networking/sharedar/shared_ar_join_panel.h"

namespace Korvel::TORVExamples::testing {

struct SharedArScenePhones {
  arplatform::test::SharedARPair pair;
  std::filesystem::path cache;
  std::vector<std::string> logHost, logClient;
  std::vector<engine::Subscription> subs;

  explicit SharedArScenePhones(const std::function<void(engine::Scene&)>& build, double bytesPerSecond = 1e9) {
    cache = std::filesystem::temp_directory_path() /
            ("torv-sharedar-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(cache);
    Load(pair.host, build, logHost, bytesPerSecond);
    Load(pair.client, build, logClient, bytesPerSecond);
    pair.Frames(3, false);
  }
  ~SharedArScenePhones() { std::filesystem::remove_all(cache); }

  void Load(arplatform::test::SharedARPhone& phone, const std::function<void(engine::Scene&)>& build,
            std::vector<std::string>& log, double bytesPerSecond) {
    auto& app = *phone.app;
    app.Service<engine::UISystem>();
    auto& preloader = app.Service<arplatform::FeaturePreloader>().settings();
    preloader.cacheDirectory = cache / (&phone == &pair.host ? "host" : "client");
    preloader.bytesPerSecond = bytesPerSecond;
    app.AddSceneToBuild("networking/SharedArTest.scene", build);
    app.LoadScene(1);
    subs.push_back(app.log().logMessageReceived().Subscribe(
        [&log](const std::string& m, const std::string&, engine::LogType) { log.push_back(m); }));
  }

  static SharedArJoinPanel& Panel(arplatform::test::SharedARPhone& phone) {
    return *phone.app->FindObjectOfType<SharedArJoinPanel>();
  }
  // Types `room` and joins as a user would: the host first, then the client.
  void JoinBoth(const std::string& room = "shared-room") {
    for (auto* phone : {&pair.host, &pair.client}) {
      auto& panel = Panel(*phone);
      panel.idField->text(room);
      panel.Join();
      pair.Frames(3, false);
      phone->session = panel.session();
    }
  }
  static size_t Count(const std::vector<std::string>& log, const std::string& needle) {
    size_t n = 0;
    for (const auto& l : log) n += l.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }
};

}  // namespace Korvel::TORVExamples::testing
