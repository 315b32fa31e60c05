// What the AR platform reports about itself to one Application: its version string and whether
// its server configuration requires authentication. The simulated platform fills these from its
// settings; scenes only read them.
#pragma once

#include <string>

#include "engine/scene/application.h"

namespace arplatform {

class PlatformInfo : public engine::ApplicationService {
 public:
  explicit PlatformInfo(engine::Application&) {}

  const std::string& version() const { return _version; }
  bool requiresAuthentication() const { return _requiresAuthentication; }
  void version(std::string v) { _version = std::move(v); }
  void requiresAuthentication(bool value) { _requiresAuthentication = value; }

 private:
  std::string _version = "0.1.0-sim";
  bool _requiresAuthentication = false;
};

}  // namespace arplatform
