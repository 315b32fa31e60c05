#include "engine/input/input_actions.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace engine {

namespace {

using nlohmann::json;

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// "Press(behavior=2)" → 2; "" → -1 (the action type's default).
int PressBehavior(const std::string& interactions) {
  if (interactions.empty()) return -1;
  auto open = interactions.find("Press");
  if (open == std::string::npos) return -1;
  auto eq = interactions.find("behavior=", open);
  if (eq == std::string::npos) return 0;
  char c = eq + 9 < interactions.size() ? interactions[eq + 9] : '0';
  return c >= '0' && c <= '2' ? c - '0' : 0;
}

std::string DeviceOf(const std::string& path) {
  if (path.size() < 3 || path[0] != '<') return {};
  auto close = path.find('>');
  return close == std::string::npos ? std::string() : path.substr(1, close - 1);
}

bool InGroups(const std::string& groups, const std::string& group) {
  size_t start = 0;
  while (start <= groups.size()) {
    size_t end = groups.find(';', start);
    if (end == std::string::npos) end = groups.size();
    if (groups.compare(start, end - start, group) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string Text(const json& node, const char* key, const std::string& where, bool required = false) {
  auto it = node.find(key);
  if (it == node.end() || it->is_null()) {
    if (required) throw std::invalid_argument(where + "." + key + ": missing");
    return {};
  }
  if (!it->is_string()) throw std::invalid_argument(where + "." + key + ": must be a text");
  return it->get<std::string>();
}

bool Flag(const json& node, const char* key, const std::string& where) {
  auto it = node.find(key);
  if (it == node.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw std::invalid_argument(where + "." + key + ": must be true or false");
  return it->get<bool>();
}

const json& Array(const json& node, const char* key, const std::string& where) {
  static const json empty = json::array();
  auto it = node.find(key);
  if (it == node.end() || it->is_null()) return empty;
  if (!it->is_array()) throw std::invalid_argument(where + "." + key + ": must be a list");
  return *it;
}

}  // namespace

std::optional<float> ReadControlPath(const Input& input, const std::string& path) {
  std::string device = DeviceOf(path);
  if (device.empty()) return std::nullopt;
  std::string control = path.substr(device.size() + 2);
  if (!control.empty() && control[0] == '/') control.erase(0, 1);
  if (device == "Keyboard") {
    auto key = KeyCodeFromName(control);
    if (!key) return std::nullopt;
    return input.GetKey(*key) ? 1.0f : 0.0f;
  }
  if (device == "Gamepad") {
    std::string name = control;
    if (name.rfind("dpad/", 0) == 0) name = "dpad" + std::string(1, static_cast<char>(std::toupper(name[5]))) + name.substr(6);
    auto button = GamepadButtonFromName(name);
    if (!button) return std::nullopt;
    return input.GetButton(*button) ? 1.0f : 0.0f;
  }
  if (device == "Mouse" && control == "leftButton") return input.touchCount() > 0 ? 1.0f : 0.0f;
  if (device == "Touchscreen" && (control == "press" || control == "primaryTouch/press"))
    return input.touchCount() > 0 && input.GetTouch(0).phase != TouchPhase::Ended &&
                   input.GetTouch(0).phase != TouchPhase::Canceled
               ? 1.0f
               : 0.0f;
  return std::nullopt;
}

// ---------------------------------------------------------------- InputAction

void InputAction::Enable() {
  if (_enabled) return;
  _enabled = true;
  _phase = InputActionPhase::Waiting;
  _value = 0.0f;
  _bindingValues.assign(_bindings.size(), 0.0f);
  _map->asset().app().Service<InputActionSystem>().Register(this);
}

void InputAction::Disable() {
  if (!_enabled) return;
  Application& app = _map->asset().app();
  bool actuated = _phase == InputActionPhase::Started || _phase == InputActionPhase::Performed || _value > 0.0f;
  _enabled = false;
  app.Service<InputActionSystem>().Unregister(this);
  if (actuated) Raise(InputActionPhase::Canceled, 0.0f, app.time().time());
  _phase = InputActionPhase::Disabled;
  _value = 0.0f;
}

void InputAction::Raise(InputActionPhase phase, float value, double time) {
  _phase = phase;
  InputActionCallbackContext ctx{this, phase, value, time};
  Notification& n = phase == InputActionPhase::Started ? started
                    : phase == InputActionPhase::Performed ? performed
                                                           : canceled;
  n.Invoke(ctx);
}

void InputAction::Update(const Application& constApp) {
  Application& app = const_cast<Application&>(constApp);
  const Input& input = app.input();
  const InputActionAsset& asset = _map->asset();
  const double t = app.time().time();
  float aggregate = 0.0f;
  for (size_t i = 0; i < _bindings.size() && _enabled; ++i) {
    const InputBinding& b = _map->bindings()[_bindings[i]];
    bool active = true;
    if (asset.bindingMask && !asset.bindingMask->groups.empty()) active = InGroups(b.groups, asset.bindingMask->groups);
    if (asset.devices) {
      std::string d = DeviceOf(b.path);
      active = active && std::find(asset.devices->begin(), asset.devices->end(), d) != asset.devices->end();
    }
    float v = active ? ReadControlPath(input, b.path).value_or(0.0f) : 0.0f;
    float last = _bindingValues[i];
    _bindingValues[i] = v;
    aggregate = std::max(aggregate, v);
    int behavior = PressBehavior(b.interactions);
    if (v == last) continue;
    if (behavior < 0) {
      // A pass-through action reports every change of each of its controls.
      if (_type == InputActionType::PassThrough) Raise(InputActionPhase::Performed, v, t);
      continue;
    }
    bool press = v >= 0.5f && last < 0.5f;
    bool release = v < 0.5f && last >= 0.5f;
    // Press interactions drive the notifications of their binding.
    if (press && behavior != 1) {
      Raise(InputActionPhase::Started, v, t);
      Raise(InputActionPhase::Performed, v, t);
    } else if (press) {
      Raise(InputActionPhase::Started, v, t);
    } else if (release && behavior == 0) {
      Raise(InputActionPhase::Canceled, v, t);
    } else if (release) {
      Raise(InputActionPhase::Performed, v, t);
      _phase = InputActionPhase::Waiting;
    }
  }
  if (!_enabled) return;
  float last = _value;
  _value = aggregate;
  bool anyInteraction = std::any_of(_bindings.begin(), _bindings.end(), [&](size_t i) {
    return PressBehavior(_map->bindings()[i].interactions) >= 0;
  });
  if (aggregate == last) return;
  switch (_type) {
    case InputActionType::PassThrough:
      break;  // reported per control above
    case InputActionType::Button:
      if (anyInteraction) break;
      if (aggregate >= 0.5f && last < 0.5f) {
        Raise(InputActionPhase::Started, aggregate, t);
        Raise(InputActionPhase::Performed, aggregate, t);
      } else if (aggregate < 0.5f && last >= 0.5f) {
        Raise(InputActionPhase::Canceled, aggregate, t);
        _phase = InputActionPhase::Waiting;
      }
      break;
    case InputActionType::Value:
      if (anyInteraction) break;
      if (last == 0.0f) Raise(InputActionPhase::Started, aggregate, t);
      if (aggregate != 0.0f) {
        Raise(InputActionPhase::Performed, aggregate, t);
      } else {
        Raise(InputActionPhase::Canceled, aggregate, t);
        _phase = InputActionPhase::Waiting;
      }
      break;
  }
}

// ---------------------------------------------------------------- maps and assets

InputAction* InputActionMap::FindAction(const std::string& nameOrId, bool throwIfNotFound) const {
  for (const auto& a : _actions)
    if (SameName(a->name(), nameOrId) || a->id() == nameOrId) return a.get();
  if (throwIfNotFound) throw std::invalid_argument("Cannot find action '" + nameOrId + "' in map '" + _name + "'");
  return nullptr;
}

void InputActionMap::Enable() {
  for (auto& a : _actions) a->Enable();
}
void InputActionMap::Disable() {
  for (auto& a : _actions) a->Disable();
}
bool InputActionMap::enabled() const {
  return !_actions.empty() && std::all_of(_actions.begin(), _actions.end(), [](const auto& a) { return a->enabled(); });
}

std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(Application& app, const std::string& text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    throw std::invalid_argument(std::string("input actions: not valid JSON: ") + e.what());
  }
  if (!root.is_object()) throw std::invalid_argument("input actions: the definition must be an object");
  std::unique_ptr<InputActionAsset> asset(new InputActionAsset());
  asset->_app = &app;
  asset->_name = Text(root, "name", "$");
  const json& maps = Array(root, "maps", "$");
  for (size_t m = 0; m < maps.size(); ++m) {
    std::string where = "$.maps[" + std::to_string(m) + "]";
    const json& mj = maps[m];
    if (!mj.is_object()) throw std::invalid_argument(where + ": must be an object");
    auto map = std::make_unique<InputActionMap>();
    map->_asset = asset.get();
    map->_name = Text(mj, "name", where, true);
    map->_id = Text(mj, "id", where);
    const json& actions = Array(mj, "actions", where);
    for (size_t a = 0; a < actions.size(); ++a) {
      std::string aw = where + ".actions[" + std::to_string(a) + "]";
      if (!actions[a].is_object()) throw std::invalid_argument(aw + ": must be an object");
      auto action = std::make_unique<InputAction>();
      action->_map = map.get();
      action->_name = Text(actions[a], "name", aw, true);
      action->_id = Text(actions[a], "id", aw);
      action->_expectedControlType = Text(actions[a], "expectedControlType", aw);
      std::string type = Text(actions[a], "type", aw);
      if (type.empty() || type == "Button") action->_type = InputActionType::Button;
      else if (type == "Value") action->_type = InputActionType::Value;
      else if (type == "PassThrough") action->_type = InputActionType::PassThrough;
      else throw std::invalid_argument(aw + ".type: unknown action type \"" + type + "\"");
      if (map->FindAction(action->_name)) throw std::invalid_argument(aw + ".name: duplicate action \"" + action->_name + "\"");
      map->_actions.push_back(std::move(action));
    }
    const json& bindings = Array(mj, "bindings", where);
    for (size_t b = 0; b < bindings.size(); ++b) {
      std::string bw = where + ".bindings[" + std::to_string(b) + "]";
      const json& bj = bindings[b];
      if (!bj.is_object()) throw std::invalid_argument(bw + ": must be an object");
      InputBinding binding{Text(bj, "name", bw),         Text(bj, "id", bw),     Text(bj, "path", bw),
                           Text(bj, "interactions", bw), Text(bj, "processors", bw), Text(bj, "groups", bw),
                           Text(bj, "action", bw),       Flag(bj, "isComposite", bw), Flag(bj, "isPartOfComposite", bw)};
      InputAction* target = map->FindAction(binding.action);
      if (target == nullptr)
        throw std::invalid_argument(bw + ".action: no action \"" + binding.action + "\" in map \"" + map->_name + "\"");
      target->_bindings.push_back(map->_bindings.size());
      map->_bindings.push_back(std::move(binding));
    }
    asset->_maps.push_back(std::move(map));
  }
  const json& schemes = Array(root, "controlSchemes", "$");
  for (size_t s = 0; s < schemes.size(); ++s) {
    std::string sw = "$.controlSchemes[" + std::to_string(s) + "]";
    const json& sj = schemes[s];
    if (!sj.is_object()) throw std::invalid_argument(sw + ": must be an object");
    InputControlScheme scheme{Text(sj, "name", sw, true), Text(sj, "bindingGroup", sw), {}};
    const json& devices = Array(sj, "devices", sw);
    for (size_t d = 0; d < devices.size(); ++d) {
      std::string dw = sw + ".devices[" + std::to_string(d) + "]";
      if (!devices[d].is_object()) throw std::invalid_argument(dw + ": must be an object");
      scheme.devices.push_back(
          {Text(devices[d], "devicePath", dw, true), Flag(devices[d], "isOptional", dw), Flag(devices[d], "isOR", dw)});
    }
    asset->_schemes.push_back(std::move(scheme));
  }
  return asset;
}

InputActionAsset::~InputActionAsset() { Disable(); }

InputActionMap* InputActionAsset::FindActionMap(const std::string& nameOrId, bool throwIfNotFound) const {
  for (const auto& m : _maps)
    if (SameName(m->name(), nameOrId) || m->id() == nameOrId) return m.get();
  if (throwIfNotFound) throw std::invalid_argument("Cannot find action map '" + nameOrId + "' in '" + _name + "'");
  return nullptr;
}

InputAction* InputActionAsset::FindAction(const std::string& nameOrPath, bool throwIfNotFound) const {
  auto slash = nameOrPath.find('/');
  if (slash != std::string::npos) {
    if (InputActionMap* m = FindActionMap(nameOrPath.substr(0, slash)))
      if (InputAction* a = m->FindAction(nameOrPath.substr(slash + 1))) return a;
  } else {
    for (const auto& m : _maps)
      if (InputAction* a = m->FindAction(nameOrPath)) return a;
  }
  if (throwIfNotFound) throw std::invalid_argument("Cannot find action '" + nameOrPath + "' in '" + _name + "'");
  return nullptr;
}

int InputActionAsset::FindControlSchemeIndex(const std::string& name) const {
  for (size_t i = 0; i < _schemes.size(); ++i)
    if (SameName(_schemes[i].name, name)) return static_cast<int>(i);
  return -1;
}

int InputActionAsset::FindBinding(const InputBinding& mask, InputAction*& action) const {
  action = nullptr;
  for (const auto& m : _maps)
    for (size_t i = 0; i < m->bindings().size(); ++i) {
      const InputBinding& b = m->bindings()[i];
      bool match = (mask.groups.empty() || InGroups(b.groups, mask.groups)) && (mask.path.empty() || b.path == mask.path) &&
                   (mask.id.empty() || b.id == mask.id);
      if (!match) continue;
      action = m->FindAction(b.action);
      return static_cast<int>(i);
    }
  return -1;
}

bool InputActionAsset::Contains(const InputAction* action) const {
  return action != nullptr && &action->actionMap().asset() == this;
}

void InputActionAsset::Enable() {
  for (auto& m : _maps) m->Enable();
}
void InputActionAsset::Disable() {
  for (auto& m : _maps) m->Disable();
}
bool InputActionAsset::enabled() const {
  return !_maps.empty() && std::all_of(_maps.begin(), _maps.end(), [](const auto& m) { return m->enabled(); });
}

std::vector<InputBinding> InputActionAsset::bindings() const {
  std::vector<InputBinding> out;
  for (const auto& m : _maps) out.insert(out.end(), m->bindings().begin(), m->bindings().end());
  return out;
}

// ---------------------------------------------------------------- system

void InputActionSystem::Register(InputAction* action) {
  if (std::find(_enabled.begin(), _enabled.end(), action) == _enabled.end()) _enabled.push_back(action);
}

void InputActionSystem::Unregister(InputAction* action) { std::erase(_enabled, action); }

void InputActionSystem::OnPumpEvents() {
  auto actions = _enabled;  // a handler may enable or disable actions
  for (InputAction* a : actions) {
    if (std::find(_enabled.begin(), _enabled.end(), a) == _enabled.end()) continue;
    _app.Guard("input action", [&] { a->Update(_app); });
  }
}

}  // namespace engine
