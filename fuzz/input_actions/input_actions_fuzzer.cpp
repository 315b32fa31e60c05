// libFuzzer target for the input-action definition reader. Any text must give an action set or
// a std::invalid_argument with a message; a set that is read must run: enabling it and feeding a
// few frames of keys, gamepad buttons and touches raises notifications without a crash.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/input/input_actions.h"

using namespace engine;

namespace {

// Each input is read as a JSON action set, gets callbacks on its actions and is then driven for
// four frames by a key, a gamepad button and a touch. The low four bits of the first byte choose
// the press pattern, so one input fixes both the definition and the play. Callbacks are attached
// before the set is enabled, and events are queued before the frame that handles them. These seeds
// give the fuzzer well-formed definitions to mutate.
const char* kSeeds[] = {
    R"j({"name": "PlayerControls", "maps": [ {"name": "Player", "id": "m",
      "actions": [ {"name": "Accelerate", "type": "PassThrough", "id": "a", "expectedControlType": "Button"} ],
      "bindings": [ {"path": "<Keyboard>/upArrow", "groups": "Keyboard&Mouse", "action": "Accelerate"},
                    {"path": "<Gamepad>/buttonEast", "interactions": "Press(behavior=2)", "action": "Accelerate"} ]} ],
      "controlSchemes": [ {"name": "Keyboard&Mouse", "bindingGroup": "Keyboard&Mouse",
        "devices": [ {"devicePath": "<Keyboard>", "isOptional": false, "isOR": false} ]} ]})j",
    R"j({"maps": [ {"name": "P", "actions": [ {"name": "A", "type": "Button", "interactions": "Press(pressPoint=0.8,behavior=1)"} ],
      "bindings": [ {"path": "<Touchscreen>/primaryTouch/press", "action": "A"}, {"path": "", "action": "A"} ]} ]})j",
    R"j({"maps": [ {"name": "P", "actions": [ {"name": "V", "type": "Value"} ],
      "bindings": [ {"path": "<Gamepad>/dpad/left", "action": "V"}, {"path": "<Mouse>/leftButton", "action": "V"} ]} ]})j",
};

void WriteSeeds(const std::filesystem::path& dir) {
  std::error_code ec;
  // The error_code overloads return false on failure instead of throwing, so a missing directory
  // ends here too. A directory that already has entries keeps them untouched.
  if (!std::filesystem::is_directory(dir, ec) || !std::filesystem::is_empty(dir, ec)) return;
  int n = 0;
  for (const char* seed : kSeeds) std::ofstream(dir / ("seed-" + std::to_string(n++))) << seed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds("corpus");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Application app;
  std::unique_ptr<InputActionAsset> asset;
  try {
    // The length is passed because the input has no terminator and may hold zero bytes. An
    // exception of another type is not caught and so ends the run as a finding.
    asset = InputActionAsset::FromJson(app, std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::invalid_argument& e) {
    if (std::string(e.what()).empty()) std::abort();  // a refusal must say why
    return 0;
  }
  int notifications = 0;
  std::vector<Subscription> subs;
  for (const auto& map : asset->actionMaps())
    for (const auto& action : map->actions()) {
      for (size_t index : action->bindingIndices())
        if (index >= map->bindings().size()) std::abort();
      // The callback holds a reference to the counter, which is declared before the subscriptions
      // and so outlives them.
      auto count = [&](const InputActionCallbackContext& c) {
        if (c.action == nullptr) std::abort();
        ++notifications;
      };
      subs.push_back(action->started.Subscribe(count));
      subs.push_back(action->performed.Subscribe(count));
      subs.push_back(action->canceled.Subscribe(count));
    }
  asset->Enable();
  const uint8_t pattern = size > 0 ? data[0] : 0;
  for (int frame = 0; frame < 4; ++frame) {
    // Bit 0 drives frame 0. An input that starts with '{' (0x7B, low bits 1011) gives down, down,
    // up, down.
    bool down = ((pattern >> frame) & 1) != 0;
    app.input().QueueKey(KeyCode::UpArrow, down);
    app.input().QueueButton(GamepadButton::East, down);
    if (down)
      app.input().QueueTouchDown(0, {10, 10});
    else
      app.input().QueueTouchUp(0, {10, 10});
    app.Frame(1.0f / 60);
  }
  asset->Disable();
  return 0;
}
