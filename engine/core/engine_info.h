// The engine layer's own name and version, as the scene list's version label shows them.
#pragma once

namespace engine {

struct EngineInfo {
  static constexpr const char* Name() { return "TORV Engine"; }
  static constexpr const char* Version() { return "0.1.0"; }
};

}  // namespace engine
