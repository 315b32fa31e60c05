/*
 * Exercises downloads into a temporary cache folder, along with SHA-256 and manifest parsing.
 * Store builds a two-feature store and hands out devices whose rate moves 1000 bytes a frame, so
 * the tests can predict byte counts and the frame in which an attempt ends. Reports collects the
 * progress events, and RunFrames drives the copying, since Download by itself moves nothing.
 * Checks of what is really on disk use a fresh device, because a preloader remembers its verdict
 * on each feature.
 */
#include "arplatform/preload/feature_preloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "arplatform/preload/feature_preload_manager.h"
#include "arplatform/preload/sha256.h"
#include "engine/scene/application.h"

namespace arplatform {
namespace {

namespace fs = std::filesystem;

// Uses the same Sha256 as the preloader, so manifests built with it agree with the downloads
// whatever it computes; the test on empty updates ties it to known digests.
std::string Digest(const std::string& bytes) {
  Sha256 h;
  h.Update({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  return h.HexDigest();
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A small store (two features of 6000 and 3000 bytes) and an empty cache in a temporary folder.
struct Store {
  // The process id and test name keep tests running side by side apart. A test has to be running,
  // as current_test_info() is null otherwise.
  fs::path root = fs::temp_directory_path() / ("torv-preload-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path store = root / "store", cache = root / "cache";
  std::string awareness = std::string(6000, 'c'), dbow = std::string(3000, 'd');

  // The sizes in the manifest are literals and have to match the two strings above, while the
  // digests are computed. The cache folder is not created, which leaves that to the first
  // download.
  Store() {
    fs::remove_all(root);
    Write(store / "ca/model.bin", awareness);
    Write(store / "dbow/vocabulary.bin", dbow);
    Write(store / "manifest.json",
          R"({"format": 1, "features": [
              {"name": "ContextAwareness", "files": [{"path": "ca/model.bin", "size": 6000, "sha256": ")" +
              Digest(awareness) + R"("}]},
              {"name": "Dbow", "files": [{"path": "dbow/vocabulary.bin", "size": 3000, "sha256": ")" +
              Digest(dbow) + R"("}]}]})");
  }
  ~Store() { fs::remove_all(root); }

  // A device whose preloader uses this store and cache, at 60 000 bytes per second (1000 a frame).
  std::unique_ptr<engine::Application> Device() {
    auto app = std::make_unique<engine::Application>();
    auto& settings = app->Service<FeaturePreloader>().settings();
    settings.storeDirectory = store;
    settings.cacheDirectory = cache;
    settings.bytesPerSecond = 60000;
    return app;
  }
};

// The callback keeps `this`, so a Reports must not move once built; a test that needs several
// holds them by unique_ptr. last() needs at least one report.
struct Reports {
  std::vector<PreloadProgressUpdatedArgs> all;
  engine::Subscription sub;
  explicit Reports(FeaturePreloader& p)
      : sub(p.progressUpdated().Subscribe([this](const PreloadProgressUpdatedArgs& a) { all.push_back(a); })) {}
  const PreloadProgressUpdatedArgs& last() const { return all.back(); }
};

void RunFrames(engine::Application& app, int n) {
  for (int i = 0; i < n; ++i) app.Frame(1.0f / 60.0f);
}

// The order matters: jobs run one at a time, so the 6000-byte feature takes frames 1 to 6 and the
// 3000-byte one frames 7 to 9.
const Feature kBoth[] = {Feature::ContextAwareness, Feature::Dbow};

// Counts temporary files left behind. The iterator throws if the folder does not exist, so at
// least one download must have created it.
int PartFiles(const fs::path& cache) {
  int n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(cache)) n += entry.path().extension() == ".part" ? 1 : 0;
  return n;
}

// An empty update (an empty file's span holds no pointer) leaves the digest as it was.
TEST(Sha256, EmptyUpdatesChangeNothing) {
  Sha256 h;
  h.Update({});
  h.Update({reinterpret_cast<const uint8_t*>("abc"), 3});
  h.Update(std::span<const uint8_t>());
  // These are the standard SHA-256 digests of "abc" and of no input, so they check the algorithm
  // as well as the handling of empty spans.
  EXPECT_EQ(h.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(FeaturePreloader, DownloadsWithProgressThenCountsAsInCache) {
  Store s;
  auto app = s.Device();
  auto& p = app->Service<FeaturePreloader>();
  // This stores a negative verdict, which the completed download must replace for the later check
  // to pass.
  EXPECT_FALSE(p.ExistsInCache(Feature::Dbow));
  EXPECT_EQ(p.GetStatus(Feature::Dbow), PreloadState::NotStarted);
  Reports reports(p);
  p.Download(kBoth);
  EXPECT_EQ(p.GetStatus(Feature::Dbow), PreloadState::Downloading);
  RunFrames(*app, 5);
  ASSERT_EQ(reports.all.size(), 5u);
  EXPECT_NEAR(reports.last().Progress, 5000.0f / 9000.0f, 1e-3f);
  EXPECT_FALSE(reports.last().PreloadAttemptFinished);
  EXPECT_TRUE(reports.last().Preloaded.empty());
  // Ten more frames are run but only four report, because the attempt ends with the 9000th byte
  // and idle frames raise no event.
  RunFrames(*app, 10);
  ASSERT_EQ(reports.all.size(), 9u);  // the ninth frame finished it
  for (size_t i = 1; i < reports.all.size(); ++i) EXPECT_GT(reports.all[i].Progress, reports.all[i - 1].Progress);
  EXPECT_TRUE(reports.last().PreloadAttemptFinished);
  EXPECT_FLOAT_EQ(reports.last().Progress, 1.0f);
  EXPECT_EQ(reports.last().Preloaded, (std::vector<Feature>{Feature::ContextAwareness, Feature::Dbow}));
  EXPECT_TRUE(reports.last().Failed.empty());
  EXPECT_TRUE(p.ExistsInCache(Feature::Dbow));
  EXPECT_EQ(p.GetStatus(Feature::ContextAwareness), PreloadState::Finished);
  EXPECT_EQ(PartFiles(s.cache), 0);

  // Another device (a later run) finds both in the cache before any frame.
  auto later = s.Device();
  // The new device has no remembered state, so these answers come from hashing the files on disk.
  EXPECT_TRUE(later->Service<FeaturePreloader>().ExistsInCache(Feature::ContextAwareness));
  EXPECT_EQ(later->Service<FeaturePreloader>().GetStatus(Feature::Dbow), PreloadState::Finished);
  // Downloading what is cached finishes at the next frame without moving a byte.
  Reports again(later->Service<FeaturePreloader>());
  later->Service<FeaturePreloader>().Download(kBoth);
  RunFrames(*later, 1);
  ASSERT_EQ(again.all.size(), 1u);
  EXPECT_TRUE(again.last().PreloadAttemptFinished);
  EXPECT_EQ(again.last().Preloaded.size(), 2u);
}

// Downloads into one cache folder side by side (as several processes do) each finish: neither
// truncates nor moves the other's copy, and one that finds a file already in place takes it.
TEST(FeaturePreloader, DownloadsSharingOneCacheFolderAllFinish) {
  Store s;
  auto first = s.Device(), second = s.Device(), late = s.Device();
  std::vector<std::unique_ptr<Reports>> reports;
  // All three ask before any frame runs, so the cache is empty and each queues both features, the
  // late one included.
  for (auto* app : {first.get(), second.get(), late.get()}) {
    reports.push_back(std::make_unique<Reports>(app->Service<FeaturePreloader>()));
    app->Service<FeaturePreloader>().Download(kBoth);
  }
  // Alternating frames keep both devices' copies of a file open at the same time; nine frames each
  // would be enough.
  for (int frame = 0; frame < 12; ++frame) {
    RunFrames(*first, 1);
    RunFrames(*second, 1);
  }
  RunFrames(*late, 1);  // its first frame comes after the others put both files in place
  for (const auto& r : reports) {
    ASSERT_FALSE(r->all.empty());
    EXPECT_TRUE(r->last().PreloadAttemptFinished);
    EXPECT_TRUE(r->last().Failed.empty());
    EXPECT_EQ(r->last().Preloaded.size(), 2u);
  }
  // One frame's budget is 1000 bytes, yet 9000 are settled: files already in place are checked by
  // hash and cost no budget.
  EXPECT_EQ(reports[2]->all.size(), 1u);
  EXPECT_EQ(PartFiles(s.cache), 0);
  EXPECT_TRUE(s.Device()->Service<FeaturePreloader>().ExistsInCache(Feature::ContextAwareness));
  EXPECT_TRUE(s.Device()->Service<FeaturePreloader>().ExistsInCache(Feature::Dbow));
}

TEST(FeaturePreloader, FailuresNameTheirReason) {
  // Each case spoils one feature and leaves the other downloadable, which also ensures the cache
  // folder exists when PartFiles walks it.
  struct Case {
    const char* name;
    std::function<void(Store&)> spoil;
    Feature failing;
    const char* reason;
  } cases[] = {
      {"missing source", [](Store& s) { fs::remove(s.store / "dbow/vocabulary.bin"); }, Feature::Dbow,
       "dbow/vocabulary.bin is missing"},
      {"corrupt source", [](Store& s) { Write(s.store / "ca/model.bin", std::string(6000, 'x')); },
       Feature::ContextAwareness, "is corrupt"},
      {"short source", [](Store& s) { Write(s.store / "ca/model.bin", std::string(10, 'c')); },
       Feature::ContextAwareness, "is corrupt"},
  };
  for (const Case& c : cases) {
    Store s;
    c.spoil(s);
    auto app = s.Device();
    auto& p = app->Service<FeaturePreloader>();
    Reports reports(p);
    p.Download(kBoth);
    // Twelve frames cover the slowest case, the corrupt source, which copies all 6000 bytes before
    // its hash fails and then needs three frames for the other feature. The short source fails
    // after 10 bytes and leaves 990 of that frame's budget to the next feature.
    RunFrames(*app, 12);
    ASSERT_FALSE(reports.all.empty()) << c.name;
    EXPECT_TRUE(reports.last().PreloadAttemptFinished) << c.name;
    // The bytes a failed feature never moved count as done, so the short source still ends at 1
    // with 5990 bytes uncopied.
    EXPECT_FLOAT_EQ(reports.last().Progress, 1.0f) << c.name;
    EXPECT_EQ(reports.last().Failed, std::vector<Feature>{c.failing}) << c.name;
    EXPECT_EQ(reports.last().Preloaded.size(), 1u) << c.name;
    EXPECT_EQ(p.GetStatus(c.failing), PreloadState::Failed) << c.name;
    EXPECT_NE(p.FailureReason(c.failing).find(c.reason), std::string::npos) << p.FailureReason(c.failing);
    EXPECT_FALSE(p.ExistsInCache(c.failing)) << c.name;
    EXPECT_EQ(PartFiles(s.cache), 0) << c.name;
  }
}

TEST(FeaturePreloader, CorruptCachedFileIsDownloadedAgain) {
  Store s;
  {
    auto app = s.Device();
    app->Service<FeaturePreloader>().Download(kBoth);
    RunFrames(*app, 12);
  }
  // Same length as the original, so only the digest can tell them apart.
  Write(s.cache / "features/dbow/vocabulary.bin", std::string(3000, 'z'));
  auto app = s.Device();
  auto& p = app->Service<FeaturePreloader>();
  EXPECT_TRUE(p.ExistsInCache(Feature::ContextAwareness));
  EXPECT_FALSE(p.ExistsInCache(Feature::Dbow));
  Reports reports(p);
  p.Download(kBoth);
  RunFrames(*app, 4);
  EXPECT_TRUE(reports.last().PreloadAttemptFinished);
  EXPECT_EQ(reports.all.size(), 3u);  // 3000 bytes at 1000 a frame
  EXPECT_TRUE(p.ExistsInCache(Feature::Dbow));
}

TEST(FeaturePreloader, CacheFolderThatCannotBeWrittenFailsNamingIt) {
  Store s;
  // A plain file where a parent folder is needed makes creating the cache folder fail.
  Write(s.root / "not-a-folder", "file");
  auto app = s.Device();
  auto& p = app->Service<FeaturePreloader>();
  p.settings().cacheDirectory = s.root / "not-a-folder" / "cache";
  Reports reports(p);
  p.Download(kBoth);
  // Both features fail in the first frame, since a failed start spends no budget; the second frame
  // adds no report.
  RunFrames(*app, 2);
  ASSERT_TRUE(reports.last().PreloadAttemptFinished);
  EXPECT_EQ(reports.last().Failed.size(), 2u);
  EXPECT_NE(
      p.FailureReason(Feature::Dbow).find("cannot write the cache folder " + (s.root / "not-a-folder/cache").string()),
      std::string::npos)
      << p.FailureReason(Feature::Dbow);
}

TEST(FeaturePreloadManager, DownloadListAddsOnceAndForwardsReports) {
  Store s;
  auto app = s.Device();
  app->AddSceneToBuild("Preload.scene", [](engine::Scene& scene) {
    scene.CreateObject("Preload")->AddComponent<FeaturePreloadManager>();
  });
  app->LoadScene(0);
  app->Frame(0.0f);
  auto* manager = app->FindObjectOfType<FeaturePreloadManager>();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->IsInitialized());
  int reports = 0;
  bool finished = false;
  auto sub = manager->ProgressUpdated().Subscribe([&](const PreloadProgressUpdatedArgs& a) {
    ++reports;
    finished = a.PreloadAttemptFinished;
  });
  EXPECT_TRUE(manager->AreAllFeaturesDownloaded());  // nothing listed
  manager->AddFeatureToDownloadList(Feature::Dbow);
  // The repeated call must change nothing: the 3000 bytes still take three reports.
  manager->AddFeatureToDownloadList(Feature::Dbow);
  EXPECT_EQ(manager->downloadList().size(), 1u);
  EXPECT_FALSE(manager->AreAllFeaturesDownloaded());
  RunFrames(*app, 4);
  EXPECT_TRUE(finished);
  EXPECT_EQ(reports, 3);
  EXPECT_TRUE(manager->AreAllFeaturesDownloaded());
}

TEST(FeatureStore, ManifestErrorsSayWhere) {
  // A well-formed digest, so the path and size cases fail on the field they are about.
  const std::string hash(64, 'a');
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"{", "not valid JSON"},
      {R"({"format": 2, "features": []})", "format: expected 1"},
      {R"({"format": 1, "features": [{"name": "Sky"}]})", "features[0].name: unknown feature \"Sky\""},
      {R"({"format": 1, "features": [{"name": "Dbow", "files": [{"path": "../etc/passwd", "size": 1, "sha256": ")" +
           hash + R"("}]}]})",
       "features[0].files[0].path"},
      {R"({"format": 1, "features": [{"name": "Dbow", "files": [{"path": "/abs", "size": 1, "sha256": ")" + hash +
           R"("}]}]})",
       "features[0].files[0].path"},
      {R"({"format": 1, "features": [{"name": "Dbow", "files": [{"path": "a", "size": -1, "sha256": ")" + hash +
           R"("}]}]})",
       "features[0].files[0].size"},
      {R"({"format": 1, "features": [{"name": "Dbow", "files": [{"path": "a", "size": 1, "sha256": "ABC"}]}]})",
       "features[0].files[0].sha256"},
  };
  // The match is on a substring, so a message may say more than the expected text.
  for (const Case& c : cases) {
    FeatureManifest m;
    std::string error;
    EXPECT_FALSE(ParseFeatureManifest(c.text, m, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The manifest in the default store has to parse too, which catches an edit that breaks it.
  FeatureManifest shipped;
  std::ifstream in(DefaultFeatureStoreDirectory() / "manifest.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  EXPECT_TRUE(ParseFeatureManifest(text, shipped, error)) << error;
  EXPECT_TRUE(shipped.listed[0] && shipped.listed[1]);
}

}  // namespace
}  // namespace arplatform
