// ARLog: the platform's log-output switch, per feature, for one Application (a service:
// app.Service<ARLog>()). While a feature is on, the platform writes what that feature does to
// the application log as info lines "[AR FEATURE] message"; all are off by default.
//
//   app.Service<ARLog>().EnableLogFeature(ARLog::kMeshing);
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "engine/scene/application.h"

namespace arplatform {

class ARLog : public engine::ApplicationService {
 public:
  static constexpr const char* kSession = "Session";  // runs, pauses, disposals
  static constexpr const char* kAnchors = "Anchors";  // anchors and planes added, updated, removed
  static constexpr const char* kDepth = "Depth";
  static constexpr const char* kMeshing = "Meshing";  // the meshing extension's block updates
  static constexpr const char* kSemantics = "Semantics";
  static constexpr const char* kEventActions = "EventActions";  // platform notifications as they are raised
  static constexpr const char* kMockPlay = "MockPlay";
  static constexpr const char* kLocalization = "Localization";
  static constexpr const char* kNetworking = "Networking";

  explicit ARLog(engine::Application& app) : _app(app) {}

  void EnableLogFeature(std::string_view feature) { _enabled.emplace(feature); }
  void DisableLogFeature(std::string_view feature) { _enabled.erase(std::string(feature)); }
  // Every feature, present and future, until DisableAllLogFeatures.
  void EnableAllLogFeatures() { _all = true; }
  void DisableAllLogFeatures() {
    _all = false;
    _enabled.clear();
  }
  bool IsEnabled(std::string_view feature) const { return _all || _enabled.count(std::string(feature)) > 0; }

  // Writes when the feature is on.
  void Write(std::string_view feature, std::string_view message) const {
    if (IsEnabled(feature)) _app.log().Info("[AR " + std::string(feature) + "] " + std::string(message));
  }

 private:
  engine::Application& _app;
  std::set<std::string> _enabled;
  bool _all = false;
};

}  // namespace arplatform
