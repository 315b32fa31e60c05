/*
 * Copies feature files from a store folder into a cache folder, a limited number of bytes per
 * frame, checking each against the SHA-256 in the manifest. Download moves nothing itself: it
 * marks a feature failed or cached, or queues a Job. OnPumpEvents turns elapsed time into a byte
 * budget, and Advance spends it on the front job through StartFile and FinishFile. Verdicts on the
 * manifest and cached files are remembered, so the folders must be set before the first query. The
 * byte counters and result lists belong to one attempt and are reset when the next begins.
 */
#include "arplatform/preload/feature_preloader.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "arplatform/ar_log.h"
#include "arplatform/cache_directory.h"

namespace arplatform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogFeature = "Preloading";
constexpr size_t kChunk = 16 * 1024;

// The size is compared first, so a file of the wrong length is rejected without being read. The
// last, partial read still counts, because gcount gives the bytes it delivered.
bool HashFile(const fs::path& path, uint64_t expectedSize, const std::string& expectedHash) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != expectedSize || ec) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Sha256 hash;
  std::vector<uint8_t> buffer(64 * 1024);
  while (in) {
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    hash.Update({buffer.data(), static_cast<size_t>(in.gcount())});
  }
  return hash.HexDigest() == expectedHash;
}

// A temporary name beside `target` that no other download uses: several processes (and several
// devices of one process) may fill one cache folder at once, and each writes its own copy.
fs::path PartPath(const fs::path& target) {
  static std::atomic<uint64_t> next{0};
  fs::path part = target;
  // In process 4242 the first call for model.bin gives model.bin.4242-0.part. Staying in the
  // target's folder keeps the later rename within one file system, which an atomic replace needs.
  part += "." + std::to_string(::getpid()) + "-" + std::to_string(next++) + ".part";
  return part;
}

}  // namespace

// One feature's download: its files one after another, each copied through a hash into a
// temporary file of its own that is renamed over the target once the hash matches (rename
// replaces atomically, so a reader sees either no file or a whole one). A file that another
// download has put in place meanwhile is taken as it is.
struct FeaturePreloader::Job {
  Feature feature;
  size_t file = 0;
  bool open = false;
  std::ifstream source;
  std::ofstream target;
  fs::path targetPath, partPath;
  Sha256 hash;
  uint64_t copied = 0;
  uint64_t featureBytesLeft = 0;  // of files not yet copied, for the progress when it fails
};

FeaturePreloader::FeaturePreloader(engine::Application& app) : _app(app) { _state.fill(PreloadState::NotStarted); }

// Defined here, where Job is complete, because deleting through unique_ptr needs the full type.
FeaturePreloader::~FeaturePreloader() = default;

fs::path FeaturePreloader::DefaultCacheDirectory() { return arplatform::DefaultCacheDirectory(); }

fs::path FeaturePreloader::cacheDirectory() const {
  return _settings.cacheDirectory.empty() ? DefaultCacheDirectory() : _settings.cacheDirectory;
}

void FeaturePreloader::Trace(const std::string& message) const {
  if (const ARLog* log = _app.FindService<ARLog>()) log->Write(kLogFeature, message);
}

// The first result, good or bad, is kept for this object's lifetime, so the warning appears once
// and a manifest changed later is not reread.
bool FeaturePreloader::LoadManifest() {
  if (_manifestLoaded) return *_manifestLoaded;
  fs::path store = _settings.storeDirectory.empty() ? DefaultFeatureStoreDirectory() : _settings.storeDirectory;
  // StartFile reads this setting directly, so an empty one has to be replaced by the resolved
  // folder.
  _settings.storeDirectory = store;
  fs::path path = store / "manifest.json";
  std::ifstream in(path, std::ios::binary);
  std::string error;
  if (!in) {
    _manifestError = "the feature store " + path.string() + " cannot be read";
  } else {
    std::stringstream text;
    text << in.rdbuf();
    if (!ParseFeatureManifest(text.str(), _manifest, error)) _manifestError = path.string() + ": " + error;
  }
  _manifestLoaded = _manifestError.empty();
  if (!*_manifestLoaded) _app.log().Warning("Feature preloading: " + _manifestError);
  return *_manifestLoaded;
}

// Hashes the files on the first call, then answers from `_inCache`, which a finished or failed
// download also sets. A feature listed with no files counts as cached, so a Job has at least one
// file to open.
bool FeaturePreloader::VerifyCached(Feature feature) {
  size_t i = Index(feature);
  if (_inCache[i]) return *_inCache[i];
  bool ok = LoadManifest() && _manifest.listed[i];
  for (const FeatureFile& f : ok ? _manifest.files[i] : std::vector<FeatureFile>{})
    ok = ok && HashFile(cacheDirectory() / "features" / f.path, f.size, f.sha256);
  _inCache[i] = ok;
  return ok;
}

bool FeaturePreloader::ExistsInCache(Feature feature) { return VerifyCached(feature); }

PreloadState FeaturePreloader::GetStatus(Feature feature) {
  size_t i = Index(feature);
  // Failed outranks Invalid: if the manifest cannot be read, a feature that was asked for reports
  // Failed and one that was not reports Invalid.
  if (static_cast<size_t>(feature) >= kFeatureCount || !LoadManifest() || !_manifest.listed[i])
    return _state[i] == PreloadState::Failed ? PreloadState::Failed : PreloadState::Invalid;
  if (_state[i] == PreloadState::NotStarted && VerifyCached(feature)) return PreloadState::Finished;
  return _state[i];
}

void FeaturePreloader::Fail(Feature feature, const std::string& reason) {
  size_t i = Index(feature);
  _state[i] = PreloadState::Failed;
  _reason[i] = reason;
  _failed.push_back(feature);
  _app.log().Warning(std::string("Feature preloading: ") + ToString(feature) + " failed: " + reason);
}

void FeaturePreloader::Download(std::span<const Feature> features) {
  // A call during a running attempt adds to its total, so progress can drop: 1000 of 3000 bytes is
  // 0.33, and adding a 6000-byte feature makes it 1000 of 9000, or 0.11.
  if (!_attemptActive) {
    _attemptActive = true;
    _attemptBytes = _doneBytes = 0;
    _budgetCarry = 0.0;
    _preloaded.clear();
    _failed.clear();
  }
  for (Feature feature : features) {
    size_t i = Index(feature);
    // Index maps an out-of-range value to 0, so it must be skipped before `i` is used or it would
    // act on the first feature.
    if (static_cast<size_t>(feature) >= kFeatureCount) continue;
    // Each branch below puts the feature into one of these three lists, so a duplicate within the
    // same call is caught too.
    bool inAttempt = std::count(_preloaded.begin(), _preloaded.end(), feature) > 0 ||
                     std::count(_failed.begin(), _failed.end(), feature) > 0 ||
                     std::any_of(_jobs.begin(), _jobs.end(), [&](const auto& j) { return j->feature == feature; });
    if (inAttempt) continue;
    if (!LoadManifest()) {
      Fail(feature, _manifestError);
      continue;
    }
    if (!_manifest.listed[i]) {
      Fail(feature, "the feature store does not list it");
      continue;
    }
    if (VerifyCached(feature)) {
      _state[i] = PreloadState::Finished;
      _preloaded.push_back(feature);
      continue;
    }
    auto job = std::make_unique<Job>();
    job->feature = feature;
    for (const FeatureFile& f : _manifest.files[i]) job->featureBytesLeft += f.size;
    _attemptBytes += job->featureBytesLeft;
    _state[i] = PreloadState::Downloading;
    _reason[i].clear();
    Trace(std::string("Downloading ") + ToString(feature) + " (" + std::to_string(job->featureBytesLeft) + " bytes)");
    _jobs.push_back(std::move(job));
  }
}

FeaturePreloader::StartResult FeaturePreloader::StartFile(Job& job) {
  const FeatureFile& f = _manifest.files[Index(job.feature)][job.file];
  fs::path source = _settings.storeDirectory / f.path;
  job.targetPath = cacheDirectory() / "features" / f.path;
  // Checked again because the verdict from Download may be many frames old and another process may
  // have finished the file since.
  if (HashFile(job.targetPath, f.size, f.sha256)) return StartResult::AlreadyThere;
  job.partPath = PartPath(job.targetPath);
  std::error_code ec;
  fs::create_directories(job.targetPath.parent_path(), ec);
  if (ec && fs::is_directory(job.targetPath.parent_path())) ec.clear();  // another process made it
  job.target = std::ofstream(job.partPath, std::ios::binary | std::ios::trunc);
  if (ec || !job.target) {
    Fail(job.feature, "cannot write the cache folder " + cacheDirectory().string());
    return StartResult::Failed;
  }
  // Set before the source is opened, so that Advance removes the just-created temporary file if
  // the source is missing.
  job.open = true;
  job.source = std::ifstream(source, std::ios::binary);
  if (!job.source) {
    Fail(job.feature, "the source file " + source.string() + " is missing");
    return StartResult::Failed;
  }
  job.hash = Sha256();
  job.copied = 0;
  return StartResult::Started;
}

// Works on the front job only, since it erases the first entry; after true, the caller's reference
// to the job is dangling.
bool FeaturePreloader::FinishFile(Job& job) {
  if (++job.file < _manifest.files[Index(job.feature)].size()) return false;
  size_t i = Index(job.feature);
  _state[i] = PreloadState::Finished;
  _inCache[i] = true;
  _preloaded.push_back(job.feature);
  Trace(std::string("Downloaded ") + ToString(job.feature));
  _jobs.erase(_jobs.begin());
  return true;
}

// One call can handle several files, even several features, while at least one whole byte of
// budget remains; the fraction left over is returned for the next frame.
double FeaturePreloader::Advance(double budgetBytes) {
  std::vector<uint8_t> buffer;
  while (!_jobs.empty() && budgetBytes >= 1.0) {
    Job& job = *_jobs.front();
    const auto& files = _manifest.files[Index(job.feature)];
    bool failed = false;
    if (!job.open) {
      StartResult start = StartFile(job);
      if (start == StartResult::AlreadyThere) {
        // Another download finished this file: its bytes count as moved, without spending budget.
        uint64_t size = files[job.file].size;
        job.featureBytesLeft -= size;
        _doneBytes += size;
        FinishFile(job);
        continue;
      }
      failed = start == StartResult::Failed;
    }
    if (!failed) {
      const FeatureFile& f = files[job.file];
      uint64_t want = std::min<uint64_t>({kChunk, static_cast<uint64_t>(budgetBytes), f.size - job.copied});
      buffer.resize(static_cast<size_t>(want));
      job.source.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(want));
      auto got = static_cast<uint64_t>(job.source.gcount());
      job.hash.Update({buffer.data(), static_cast<size_t>(got)});
      job.target.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(got));
      job.copied += got;
      job.featureBytesLeft -= got;
      _doneBytes += got;
      budgetBytes -= static_cast<double>(std::max<uint64_t>(got, 1));
      if (!job.target) {
        Fail(job.feature, "cannot write the cache folder " + cacheDirectory().string());
        failed = true;
      } else if (got < want || job.copied == f.size) {
        // The end of this file: the source must be exactly as long as listed and hash to it.
        char extra;
        // A 6001-byte source listed as 6000 could hash correctly over its first 6000 bytes, so one
        // more read is tried to detect the excess.
        bool longer = job.copied == f.size && job.source.read(&extra, 1).gcount() == 1;
        job.target.close();
        job.source.close();
        job.open = false;
        std::error_code ec;
        if (job.copied != f.size || longer || job.hash.HexDigest() != f.sha256) {
          fs::remove(job.partPath, ec);
          Fail(job.feature, "the source file " + (_settings.storeDirectory / f.path).string() +
                                " is corrupt (its SHA-256 does not match the store's)");
          failed = true;
        } else {
          fs::rename(job.partPath, job.targetPath, ec);
          if (ec) {
            Fail(job.feature, "cannot write the cache folder " + cacheDirectory().string());
            failed = true;
          } else if (FinishFile(job)) {
            continue;
          }
        }
      }
    }
    if (failed) {
      std::error_code ec;
      if (job.open) {
        job.target.close();
        fs::remove(job.partPath, ec);
      }
      // The false verdict lets a later attempt queue the feature again. If a 3000-byte feature
      // fails after 1000 bytes, the other 2000 are added below so that the attempt can still reach
      // 1.
      _inCache[Index(job.feature)] = false;
      _doneBytes += job.featureBytesLeft;  // its share of the progress is used up
      _jobs.erase(_jobs.begin());
    }
  }
  return budgetBytes;
}

void FeaturePreloader::OnPumpEvents() {
  if (!_attemptActive) return;
  // At 6 bytes per second and 0.25 s a frame, the first frame has 1.5 bytes, moves 1 and carries
  // 0.5; the next has 2 and moves 2. A negative rate counts as zero.
  double budget = _budgetCarry + std::max(0.0, _settings.bytesPerSecond) * _app.time().deltaTime();
  double left = Advance(budget);
  _budgetCarry = _jobs.empty() ? 0.0 : left;
  PreloadProgressUpdatedArgs args;
  args.Progress = _attemptBytes == 0 ? 1.0f : static_cast<float>(static_cast<double>(_doneBytes) / _attemptBytes);
  args.PreloadAttemptFinished = _jobs.empty();
  if (args.PreloadAttemptFinished) {
    args.Preloaded = _preloaded;
    args.Failed = _failed;
    // Cleared before the event is raised, so a subscriber that calls Download from the final
    // report starts a new attempt; the report holds copies of the lists that this resets.
    _attemptActive = false;
  }
  _progressUpdated.Invoke(args);
}

}  // namespace arplatform
