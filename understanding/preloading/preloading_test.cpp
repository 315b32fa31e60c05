/*
 * Tests the percentage text and runs the whole preloading scene without a window, against a
 * private copy of the feature store. Folders makes the files, Device loads the scene on top of
 * them, and the tests press buttons by invoking onClick and then step frames of a sixtieth of a
 * second. The checks read the same widgets and guidance that a user would see. Downloads advance
 * with the frames, so the frame counts depend on the size of the store's files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "arplatform/preload/feature_preloader.h"
#include "arplatform/preload/feature_store.h"
#include "engine/core/format.h"
#include "engine/scene/application.h"
#include "engine/ui/ui_system.h"
#include "shell/scene_guidance.h"
#include "understanding/preloading/percent_label.h"
#include "understanding/preloading/preloader_test_manager.h"
#include "understanding/preloading/preloading_scene.h"

namespace Korvel::TORVExamples::Preloading {
namespace {

namespace fs = std::filesystem;

// The shipped store copied into a temporary folder (so a test can spoil it) and an empty cache.
struct Folders {
  // The process id and test name keep test runs side by side out of each other's files.
  // current_test_info() is null outside a running test, so Folders can only be made inside one.
  fs::path root = fs::temp_directory_path() / ("torv-preloading-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folders() {
    // Clears what an interrupted run with the same id and name may have left, so the cache starts
    // empty.
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy(arplatform::DefaultFeatureStoreDirectory(), root / "store", fs::copy_options::recursive);
  }
  // Each test declares Folders before its application, so the application is destroyed first and
  // the files outlast it.
  ~Folders() { fs::remove_all(root); }

  // A device on the preloading scene, downloading 100 000 bytes a frame.
  std::unique_ptr<engine::Application> Device() {
    auto app = std::make_unique<engine::Application>();
    app->Service<engine::UISystem>();
    // The settings are changed before the scene loads, so the scene never works with the default
    // folders or speed.
    auto& settings = app->Service<arplatform::FeaturePreloader>().settings();
    settings.storeDirectory = root / "store";
    settings.cacheDirectory = root / "cache";
    settings.bytesPerSecond = 6e6;
    app->AddSceneToBuild("understanding/Preloading.scene", BuildPreloadingScene);
    app->LoadScene(0);
    // The first frame fills the status texts, which the tests read right after this returns.
    app->Frame(1.0f / 60);
    return app;
  }
};

void Frames(engine::Application& app, int n) {
  for (int i = 0; i < n; ++i) app.Frame(1.0f / 60);
}

shell::NextStep Step(engine::Application& app) { return app.Service<shell::SceneGuidance>().Read(); }
std::string Shown(engine::Application& app, const std::string& name) {
  return app.Find(name)->GetComponent<engine::Text>()->text;
}

// The float 0.29f lies slightly below 0.29, so an exact floor of a hundred times it would give 28;
// the expected 29 pins that case. Values outside 0 to 1 are clamped, and NaN reads as zero.
TEST(PercentText, WholePercentsRoundedDown) {
  struct Case {
    float fraction;
    const char* text;
  } cases[] = {{0.0f, "0 %"}, {0.4208317f, "42 %"}, {0.29f, "29 %"}, {0.999f, "99 %"}, {1.0f, "100 %"},
               {1.5f, "100 %"}, {-0.2f, "0 %"}, {std::nanf(""), "0 %"}};
  for (const Case& c : cases) EXPECT_EQ(PercentText(c.fraction), c.text) << c.fraction;
}

TEST(PreloaderTestManager, ButtonsDownloadOnceProgressThenSuccess) {
  Folders f;
  auto app = f.Device();
  auto& m = *app->FindObjectOfType<PreloaderTestManager>();
  EXPECT_EQ(m._dbowStatusText->text, "NotStarted");
  EXPECT_EQ(m._contextAwarenessStatusText->text, "NotStarted");
  EXPECT_EQ(Step(*app).tone, shell::StepTone::Act);
  EXPECT_NE(Step(*app).text.find("Download DBoW"), std::string::npos);
  m._dbowButton->onClick.Invoke();
  m._contextAwarenessButton->onClick.Invoke();
  // The buttons go off within the click itself, before a frame has run, so a second click cannot
  // slip in between.
  EXPECT_FALSE(m._dbowButton->interactable);
  EXPECT_FALSE(m._contextAwarenessButton->interactable);
  // Two frames bring at most 200 000 bytes: enough for DBoW, too little for both features. Other
  // file sizes would need another count here.
  Frames(*app, 2);
  // Before the end only the number and the slider move.
  EXPECT_EQ(m._dbowStatusText->text, "In cache");  // listed first, done first
  EXPECT_EQ(m._contextAwarenessStatusText->text, "Downloading");
  EXPECT_EQ(m._preloadStatusText->text, "Pick the features to download.");
  float progress = m._percentageSlider->value();
  EXPECT_GT(progress, 0.0f);
  EXPECT_LT(progress, 1.0f);
  EXPECT_EQ(m._percentageText->text, engine::fmtx::General(progress));
  // The bar reads as a percentage, and so does the next step while the files arrive.
  EXPECT_EQ(Shown(*app, "PercentLabel"), PercentText(progress));
  EXPECT_EQ(Step(*app).tone, shell::StepTone::Wait);
  EXPECT_EQ(Step(*app).text, "Downloading the model files… " + PercentText(progress));
  Frames(*app, 10);
  EXPECT_EQ(m._preloadStatusText->text, "Downloads complete: success");
  EXPECT_EQ(Shown(*app, "PercentLabel"), "100 %");
  EXPECT_EQ(Step(*app).tone, shell::StepTone::Done);
  EXPECT_EQ(m._percentageText->text, "1");
  EXPECT_EQ(m._dbowStatusText->text, "In cache");
  EXPECT_EQ(m._contextAwarenessStatusText->text, "In cache");
}

TEST(PreloaderTestManager, OneFailedFeatureMakesTheResultFailed) {
  Folders f;
  // Done before the device exists, and on the copy, so the shipped store stays whole.
  fs::remove(f.root / "store/dbow/orb_vocabulary.bin");
  auto app = f.Device();
  auto& m = *app->FindObjectOfType<PreloaderTestManager>();
  m._dbowButton->onClick.Invoke();
  m._contextAwarenessButton->onClick.Invoke();
  Frames(*app, 12);
  EXPECT_EQ(m._preloadStatusText->text, "Downloads complete: failed");
  EXPECT_EQ(m._dbowStatusText->text, "Failed");
  EXPECT_EQ(m._contextAwarenessStatusText->text, "In cache");
  const shell::NextStep step = Step(*app);
  EXPECT_EQ(step.tone, shell::StepTone::Problem);
  EXPECT_NE(step.text.find("open Preloading again"), std::string::npos);
  // Must stop the test here when it fails, because back() on an empty vector is undefined.
  ASSERT_FALSE(step.notes.empty());
  // rfind with position 0 can match only at the start, so 0 means that the note begins with the
  // feature's name.
  EXPECT_EQ(step.notes.back().rfind("Dbow: ", 0), 0u) << step.notes.back();
}

TEST(PreloaderTestManager, CachedFeatureShowsInCacheFromTheFirstFrame) {
  Folders f;
  {
    // The inner scope destroys the first application, so the second can learn of the download only
    // from the cache folder.
    auto first = f.Device();
    first->FindObjectOfType<PreloaderTestManager>()->_dbowButton->onClick.Invoke();
    Frames(*first, 6);
  }
  auto app = f.Device();  // one frame run
  auto& m = *app->FindObjectOfType<PreloaderTestManager>();
  EXPECT_EQ(m._dbowStatusText->text, "In cache");
  EXPECT_EQ(m._contextAwarenessStatusText->text, "NotStarted");
  // A cached feature keeps its button pressable, yet the next step asks only for the other one.
  EXPECT_TRUE(m._dbowButton->interactable);
  EXPECT_EQ(Step(*app).text, "Click Download Context Awareness to fetch its model files") << "DBoW needs nothing";
}

}  // namespace
}  // namespace Korvel::TORVExamples::Preloading
