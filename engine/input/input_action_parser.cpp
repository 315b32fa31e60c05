// Builds an InputActionAsset from its definition text and checks every name in it: control
// paths, interactions, binding groups and scheme devices must be known.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/input/input_actions.h"

namespace engine {

namespace {

using nlohmann::json;

// Reads a string member. A missing or null one gives an empty string, or an error when it is
// required; any other type is an error in both cases. The message joins where and key, as in
// "$.maps[0].name: missing".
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
  // The shared empty list lets the function return a reference in every case. Otherwise the
  // reference points into node, so the parsed document must stay alive while the caller loops over
  // it.
  static const json empty = json::array();
  auto it = node.find(key);
  if (it == node.end() || it->is_null()) return empty;
  if (!it->is_array()) throw std::invalid_argument(where + "." + key + ": must be a list");
  return *it;
}

// Strips spaces and tabs only; text made of nothing else becomes empty.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // With <= the part after a final separator is kept even when it is empty: "a," gives "a" and "",
  // and empty text gives one empty part. A stray comma in a parameter list therefore shows up as
  // an unknown parameter and is not ignored.
  while (start <= s.size()) {
    size_t end = s.find(separator, start);
    if (end == std::string::npos) end = s.size();
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The number in "name=value" of a parameter list, within [lo, hi].
float Parameter(const std::string& text, const std::string& whole, float lo, float hi, const std::string& where) {
  // stof stops at the first character it can't use and reports the count in used. Comparing that
  // with the full size rejects "0.5x", while empty or overflowing text makes stof throw and leaves
  // 0.
  size_t used = 0;
  float v = 0.0f;
  try {
    v = std::stof(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stof also accepts "nan", which would pass both range comparisons, so finiteness is tested
  // separately.
  if (used == 0 || used != text.size() || !std::isfinite(v) || v < lo || v > hi)
    throw std::invalid_argument(where + ": bad value \"" + text + "\" in interaction \"" + whole + "\"");
  return v;
}

}  // namespace

// Builds the asset from the top down: Parse reads the maps, then the schemes, and checks binding
// groups last. Errors inside the definition are std::invalid_argument with a location such as
// "$.maps[0].bindings[2]". The first error ends the parse, and the unique_ptrs free whatever was
// built so far.
struct InputActionParser {
  // "" → no press; "Press", "Press(behavior=2)", "Press(pressPoint=0.4,behavior=1)".
  static InputAction::Press ParseInteractions(const std::string& text, const std::string& where) {
    InputAction::Press press;
    std::string t = Trim(text);
    if (t.empty()) return press;
    if (t.find(';') != std::string::npos)
      throw std::invalid_argument(where + ": only one interaction is supported, not \"" + text + "\"");
    std::string name = t, args;
    if (auto open = t.find('('); open != std::string::npos) {
      if (t.back() != ')') throw std::invalid_argument(where + ": malformed interaction \"" + text + "\"");
      name = Trim(t.substr(0, open));
      // For "Press(behavior=2)" the length is 17 and the bracket is at 5, so 17 - 5 - 2 = 10
      // characters from position 6 give "behavior=2".
      args = t.substr(open + 1, t.size() - open - 2);
    }
    if (name != "Press") throw std::invalid_argument(where + ": unknown interaction \"" + name + "\"");
    // Naming the interaction is enough to turn it on: InputAction::Update takes a negative
    // behavior as no interaction. "Press" and "Press(pressPoint=0.4)" both end up with behavior 0.
    press.behavior = 0;
    if (Trim(args).empty()) return press;
    for (const std::string& raw : Split(args, ',')) {
      std::string item = Trim(raw);
      // An item without "=" is treated as a key with an empty value, which Parameter then refuses
      // for the known keys.
      auto eq = item.find('=');
      std::string key = eq == std::string::npos ? item : Trim(item.substr(0, eq));
      std::string value = eq == std::string::npos ? std::string() : Trim(item.substr(eq + 1));
      if (key == "behavior") {
        float b = Parameter(value, text, 0.0f, 2.0f, where);
        // The value is read as a float, so 1.5 lies within the range and has to be refused here
        // before the cast would cut it to 1.
        if (b != std::floor(b))
          throw std::invalid_argument(where + ": bad value \"" + value + "\" in interaction \"" + text + "\"");
        press.behavior = static_cast<int>(b);
      } else if (key == "pressPoint") {
        press.pressPoint = Parameter(value, text, 0.0f, 1.0f, where);
      } else {
        throw std::invalid_argument(where + ": unknown parameter \"" + key + "\" of interaction \"" + name + "\"");
      }
    }
    return press;
  }

  // Reads the actions before the bindings, because a binding is attached to its action by lookup
  // in the map. The map and its actions live on the heap, so the back pointers set here stay valid
  // when their unique_ptrs are moved into the lists.
  static std::unique_ptr<InputActionMap> ParseMap(InputActionAsset& asset, const json& mj, const std::string& where) {
    if (!mj.is_object()) throw std::invalid_argument(where + ": must be an object");
    auto map = std::make_unique<InputActionMap>();
    map->_asset = &asset;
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
      action->_interactions = Text(actions[a], "interactions", aw);
      // The result is dropped; this call only makes bad text an error even when no binding uses
      // the action. ParseBinding parses the text again for the bindings that inherit it.
      ParseInteractions(action->_interactions, aw + ".interactions");
      std::string type = Text(actions[a], "type", aw);
      if (type.empty() || type == "Button") action->_type = InputActionType::Button;
      else if (type == "Value") action->_type = InputActionType::Value;
      else if (type == "PassThrough") action->_type = InputActionType::PassThrough;
      else throw std::invalid_argument(aw + ".type: unknown action type \"" + type + "\"");
      // The lookup ignores case and also matches ids, so "Jump" and "jump" clash. It has to come
      // before push_back, or the action would find itself.
      if (map->FindAction(action->_name))
        throw std::invalid_argument(aw + ".name: duplicate action \"" + action->_name + "\"");
      map->_actions.push_back(std::move(action));
    }
    const json& bindings = Array(mj, "bindings", where);
    for (size_t b = 0; b < bindings.size(); ++b) ParseBinding(*map, bindings[b], where + ".bindings[" + std::to_string(b) + "]");
    return map;
  }

  // Adds one binding to the map and its parsed form to the target action. Everything that can be
  // refused is checked before the first push_back.
  static void ParseBinding(InputActionMap& map, const json& bj, const std::string& bw) {
    if (!bj.is_object()) throw std::invalid_argument(bw + ": must be an object");
    InputBinding binding{Text(bj, "name", bw),         Text(bj, "id", bw),         Text(bj, "path", bw),
                         Text(bj, "interactions", bw), Text(bj, "processors", bw), Text(bj, "groups", bw),
                         Text(bj, "action", bw),       Flag(bj, "isComposite", bw), Flag(bj, "isPartOfComposite", bw)};
    if (binding.isComposite || binding.isPartOfComposite)
      throw std::invalid_argument(bw + ": composite bindings are not supported");
    InputAction* target = map.FindAction(binding.action);
    if (target == nullptr)
      throw std::invalid_argument(bw + ".action: no action \"" + binding.action + "\" in map \"" + map._name + "\"");
    std::optional<ControlPath> control;
    // An empty path is allowed. The control then stays nullopt, and Update reads the binding as 0.
    if (!binding.path.empty()) {
      try {
        control = ParseControlPath(binding.path);
      } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(bw + ".path: " + e.what());
      }
    }
    // Interactions on the binding replace those of the action; the two are not combined.
    const std::string& interactions = binding.interactions.empty() ? target->_interactions : binding.interactions;
    InputAction::Press press = ParseInteractions(interactions, bw + ".interactions");
    // These three lists of the action run in parallel and must grow together, since Update uses
    // one index for all of them. The stored number is the place the binding takes in the map's
    // list, so it is read before the push_back below.
    target->_bindings.push_back(map._bindings.size());
    target->_bindingControls.push_back(control);
    target->_bindingPress.push_back(press);
    map._bindings.push_back(std::move(binding));
  }

  static InputControlScheme ParseScheme(const json& sj, const std::string& sw) {
    if (!sj.is_object()) throw std::invalid_argument(sw + ": must be an object");
    InputControlScheme scheme{Text(sj, "name", sw, true), Text(sj, "bindingGroup", sw), {}};
    // A scheme without a binding group answers to its own name, and CheckGroups compares against
    // the filled-in value.
    if (scheme.bindingGroup.empty()) scheme.bindingGroup = scheme.name;
    const json& devices = Array(sj, "devices", sw);
    for (size_t d = 0; d < devices.size(); ++d) {
      std::string dw = sw + ".devices[" + std::to_string(d) + "]";
      if (!devices[d].is_object()) throw std::invalid_argument(dw + ": must be an object");
      std::string path = Text(devices[d], "devicePath", dw, true);
      // The name is accepted with or without angle brackets and is stored as written.
      if (!DeviceLayoutFromName(path))
        throw std::invalid_argument(dw + ".devicePath: unknown device \"" + path + "\" in control scheme \"" +
                                    scheme.name + "\"");
      scheme.devices.push_back({path, Flag(devices[d], "isOptional", dw), Flag(devices[d], "isOR", dw)});
    }
    return scheme;
  }

  // Every group a binding names must be a scheme's binding group.
  static void CheckGroups(const InputActionAsset& asset) {
    for (size_t m = 0; m < asset._maps.size(); ++m) {
      const auto& bindings = asset._maps[m]->_bindings;
      for (size_t b = 0; b < bindings.size(); ++b) {
        if (bindings[b].groups.empty()) continue;
        // Parts are compared exactly, without trimming or ignoring case, so "A; B" asks for a
        // group named " B" with the leading space.
        for (const std::string& group : Split(bindings[b].groups, ';')) {
          bool known = std::any_of(asset._schemes.begin(), asset._schemes.end(),
                                   [&](const InputControlScheme& s) { return s.bindingGroup == group; });
          if (!known)
            throw std::invalid_argument("$.maps[" + std::to_string(m) + "].bindings[" + std::to_string(b) +
                                        "].groups: unknown control scheme \"" + group + "\"");
        }
      }
    }
  }

  static std::unique_ptr<InputActionAsset> Parse(Application& app, const std::string& text) {
    json root;
    try {
      root = json::parse(text);
    } catch (const json::exception& e) {  // syntax errors and numbers too large to hold
      throw std::invalid_argument(std::string("input actions: not valid JSON: ") + e.what());
    }
    if (!root.is_object()) throw std::invalid_argument("input actions: the definition must be an object");
    std::unique_ptr<InputActionAsset> asset(new InputActionAsset());
    // The asset keeps a plain pointer to app and its actions reach their services through it.
    // Destroying an asset with enabled actions calls into app, so app must outlive it.
    asset->_app = &app;
    asset->_name = Text(root, "name", "$");
    const json& maps = Array(root, "maps", "$");
    for (size_t m = 0; m < maps.size(); ++m) {
      std::string where = "$.maps[" + std::to_string(m) + "]";
      auto map = ParseMap(*asset, maps[m], where);
      // As with actions, the check ignores case, also matches ids and must run before the map is
      // added.
      if (asset->FindActionMap(map->_name))
        throw std::invalid_argument(where + ".name: duplicate action map \"" + map->_name + "\"");
      asset->_maps.push_back(std::move(map));
    }
    const json& schemes = Array(root, "controlSchemes", "$");
    for (size_t s = 0; s < schemes.size(); ++s) {
      std::string sw = "$.controlSchemes[" + std::to_string(s) + "]";
      InputControlScheme scheme = ParseScheme(schemes[s], sw);
      if (asset->FindControlSchemeIndex(scheme.name) >= 0)
        throw std::invalid_argument(sw + ".name: duplicate control scheme \"" + scheme.name + "\"");
      asset->_schemes.push_back(std::move(scheme));
    }
    // Bindings are read before the schemes they refer to, so their groups can't be checked until
    // both lists are complete.
    CheckGroups(*asset);
    return asset;
  }
};

std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(Application& app, const std::string& text) {
  return InputActionParser::Parse(app, text);
}

}  // namespace engine
