// FeaturePreloader: one device's downloads of platform feature model files (a service:
// app.Service<FeaturePreloader>()). The simulator downloads from the feature store shipped in
// assets/features into the user's cache folder, throttled to `bytesPerSecond` so progress is
// visible, hashing every file with SHA-256 as it arrives; only a file whose hash matches the
// store's manifest is moved into place.
//
//   auto& preloader = app.Service<FeaturePreloader>();
//   preloader.settings().cacheDirectory = "/tmp/cache";          // before first use; tests do
//   auto sub = preloader.progressUpdated().Subscribe([](const PreloadProgressUpdatedArgs& a) { ... });
//   preloader.Download({Feature::Dbow});
//
// A feature is in the cache when each of its files is there with the right hash; that is checked
// once per feature (and after each download), so a corrupt cached file makes the feature not in
// cache and the next download fetches it again. Downloading runs in the platform-event step:
// each frame it moves its share of bytes and reports progress (0 to 1 over the attempt's bytes);
// the report after the last feature is done says the attempt finished, with the features
// preloaded and failed. A missing or corrupt source, or a cache folder that cannot be written,
// fails that feature with a reason (FailureReason, and a warning line).
//
// Several processes may download into one cache folder at once: each copies into a temporary
// file of its own and renames it into place, and a file that another one finished is taken.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arplatform/preload/feature_store.h"
#include "arplatform/preload/preload_types.h"
#include "arplatform/preload/sha256.h"
#include "engine/core/event.h"
#include "engine/scene/application.h"

namespace arplatform {

struct PreloadProgressUpdatedArgs {
  float Progress = 0.0f;  // 0 to 1 over the bytes of the current attempt
  bool PreloadAttemptFinished = false;
  std::vector<Feature> Preloaded;  // on the finished report: features now in the cache
  std::vector<Feature> Failed;     // on the finished report
};

struct FeaturePreloaderSettings {
  std::filesystem::path cacheDirectory;  // empty: DefaultCacheDirectory()
  std::filesystem::path storeDirectory;  // empty: DefaultFeatureStoreDirectory()
  double bytesPerSecond = 128.0 * 1024.0;
};

class FeaturePreloader : public engine::ApplicationService {
 public:
  explicit FeaturePreloader(engine::Application& app);
  ~FeaturePreloader() override;

  // Change before the first query or download.
  FeaturePreloaderSettings& settings() { return _settings; }
  // $XDG_CACHE_HOME/torv, else $HOME/.cache/torv, else ./.cache/torv.
  static std::filesystem::path DefaultCacheDirectory();
  std::filesystem::path cacheDirectory() const;

  bool ExistsInCache(Feature feature);
  // Invalid for a feature the store does not list; Finished for one in the cache.
  PreloadState GetStatus(Feature feature);
  // Why the feature failed (empty unless its state is Failed).
  const std::string& FailureReason(Feature feature) const { return _reason[Index(feature)]; }

  // Adds the features to the running attempt, or starts one. Features in the cache or already in
  // the attempt are counted as preloaded without downloading.
  void Download(std::span<const Feature> features);
  bool IsDownloading() const { return _attemptActive; }
  // The running attempt's progress as its reports give it: 0 to 1 over its bytes.
  float progress() const {
    return _attemptBytes == 0 ? 1.0f : static_cast<float>(static_cast<double>(_doneBytes) / _attemptBytes);
  }

  engine::Event<const PreloadProgressUpdatedArgs&>& progressUpdated() { return _progressUpdated; }

  void OnPumpEvents() override;

 private:
  struct Job;
  static size_t Index(Feature f) { return static_cast<size_t>(f) < kFeatureCount ? static_cast<size_t>(f) : 0; }
  bool LoadManifest();
  bool VerifyCached(Feature feature);
  void Fail(Feature feature, const std::string& reason);
  void Trace(const std::string& message) const;
  // Moves up to `budgetBytes`; returns what is left of it.
  double Advance(double budgetBytes);
  enum class StartResult { Started, AlreadyThere, Failed };
  // Opens the job's current file for copying, unless it is in the cache already.
  StartResult StartFile(Job& job);
  // Moves the job on to its next file; true when that was its last (the job is gone then).
  bool FinishFile(Job& job);

  engine::Application& _app;
  FeaturePreloaderSettings _settings;
  std::optional<bool> _manifestLoaded;
  std::string _manifestError;
  FeatureManifest _manifest;
  std::array<std::optional<bool>, kFeatureCount> _inCache;
  std::array<PreloadState, kFeatureCount> _state{};
  std::array<std::string, kFeatureCount> _reason;

  bool _attemptActive = false;
  uint64_t _attemptBytes = 0, _doneBytes = 0;
  double _budgetCarry = 0.0;
  std::vector<Feature> _preloaded, _failed;
  std::vector<std::unique_ptr<Job>> _jobs;  // one per feature being downloaded, in order
  engine::Event<const PreloadProgressUpdatedArgs&> _progressUpdated;
};

}  // namespace arplatform
