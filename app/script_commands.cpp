/*
 * Gives scripts their built-in commands in two stages. A parser checks the arguments while the
 * script is read and returns a closure that does the work when the step runs, so a malformed line
 * is found before any step has run. What depends on the running app (labels, objects, the device
 * count, log lines) is looked up in the closure. Input closures queue events and then step frames
 * so that the app takes them in. Failed expectations go through Fail and let the script go on,
 * while Error throws and ends it.
 */
#include "app/script_commands.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "app/script_context.h"
#include "engine/core/format.h"
#include "engine/input/key_code.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

namespace torv {

using engine::Vector2;

namespace {

// A day of engine time: 5,184,000 frames at 60 a second.
constexpr float kMaxWaitSeconds = 86400.0f;

// The count must match exactly, so extra arguments are refused like lacking ones. The exception
// holds the reason alone; ParseScript's callers see it as a ScriptError with file and line in
// front.
void NeedArgs(const std::vector<ScriptToken>& args, size_t count, const char* usage) {
  if (args.size() != count) throw std::invalid_argument(std::string("expected: ") + usage);
}

// Quoted and bare text are accepted alike. The result refers into the token, so callers copy it
// into their closures.
const std::string& QuotedOrWord(const ScriptToken& t) { return t.text; }

// Reads args[at] and args[at + 1] unchecked, so callers verify the count first: "touch" needs 3
// arguments and passes 1, "tap" needs 2 and passes 0.
Vector2 ParsePoint(const std::vector<ScriptToken>& args, size_t at) {
  return {ParseFloat(args[at], "X"), ParseFloat(args[at + 1], "Y")};
}

int ParseFinger(const ScriptToken& t) {
  int f = ParseInt(t, "FINGER");
  if (f < 0 || f > 9) throw std::invalid_argument("FINGER must be between 0 and 9");
  return f;
}

// Press, release, then one more frame so that what the tap started (a scene load) has applied.
void TapAt(ScriptContext& ctx, Vector2 p) {
  engine::Input& in = ctx.app().input();
  // Press and release need a frame between them, or both would reach the app in the same one. A
  // tap takes 1 + 2 = 3 frames.
  in.QueueTouchDown(0, p);
  ctx.Frames(1);
  in.QueueTouchUp(0, p);
  ctx.Frames(2);
}

}  // namespace

void RegisterCoreCommands(ScriptCommands& c) {
  c.Register("wait", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "wait SECONDS");
    float s = ParseFloat(a[0], "SECONDS");
    if (s < 0 || s > kMaxWaitSeconds) throw std::invalid_argument("SECONDS must be between 0 and 86400");
    return [s](ScriptContext& ctx) { ctx.Wait(s); };
  });
  c.Register("wait real", [](const std::vector<ScriptToken>& a) {
    const char* usage = "expected: wait real SECONDS [until log \"TEXT\"]";
    // The long form has exactly four arguments: SECONDS until log TEXT. The two keywords must be
    // bare words, so quoting them gives the usage error; TEXT may be either.
    const bool until = a.size() == 4 && a[1].text == "until" && !a[1].quoted && a[2].text == "log" && !a[2].quoted;
    if (a.size() != 1 && !until) throw std::invalid_argument(usage);
    float s = ParseFloat(a[0], "SECONDS");
    if (s < 0 || s > 600) throw std::invalid_argument("SECONDS must be between 0 and 600");
    return [s, text = until ? std::optional<std::string>(QuotedOrWord(a[3])) : std::nullopt](ScriptContext& ctx) {
      // Frames paced to the wall clock, for work that takes real time (a relay, a map being
      // built); with a log line to wait for, they end once it is written (an `expect log` then
      // finds it).
      auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
      // Tested before the first frame, so a line that is already there and unmatched ends the wait
      // with no frame run.
      while (std::chrono::steady_clock::now() < end && !(text && ctx.HasLineContaining(*text))) {
        ctx.Frames(1);
        // Sleeping a whole frame's duration on top of the frame's own work keeps the pace at or
        // below real time: 1 second at 1/60 s gives about 60 frames at most.
        std::this_thread::sleep_for(std::chrono::duration<double>(ctx.frameSeconds()));
      }
    };
  });
  c.Register("device", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "device K");
    int k = ParseInt(a[0], "K");
    if (k < 1 || k > 8) throw std::invalid_argument("K must be between 1 and 8");
    return [k](ScriptContext& ctx) {
      // The parser cannot know how many devices a run has, so this check waits until the step
      // runs. Error does not return, so SelectDevice gets an index in range. Scripts count from 1:
      // "device 2" selects index 1.
      if (k > ctx.deviceCount())
        ctx.Error("device " + std::to_string(k) + " does not exist: the run has " + std::to_string(ctx.deviceCount()) +
                  " (torv run --devices N)");
      ctx.SelectDevice(k - 1);
    };
  });
  c.Register("frames", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "frames N");
    int n = ParseInt(a[0], "N");
    if (n < 0) throw std::invalid_argument("N must not be negative");
    return [n](ScriptContext& ctx) { ctx.Frames(n); };
  });
  for (const char* phase : {"down", "move", "up"}) {
    std::string name = std::string("touch ") + phase;
    c.Register(name, [p = std::string(phase)](const std::vector<ScriptToken>& a) {
      NeedArgs(a, 3, "touch down|move|up FINGER X Y");
      int finger = ParseFinger(a[0]);
      Vector2 pos = ParsePoint(a, 1);
      return [p, finger, pos](ScriptContext& ctx) {
        engine::Input& in = ctx.app().input();
        if (p == "down")
          in.QueueTouchDown(finger, pos);
        else if (p == "move")
          in.QueueTouchMove(finger, pos);
        else
          in.QueueTouchUp(finger, pos);
        // No release follows, unlike in TapAt, so a finger stays down across later commands until
        // "touch up" names it.
        ctx.Frames(1);
      };
    });
  }
  // The return type is spelled out because the two closures have different types, which a lambda
  // cannot deduce.
  c.Register("tap", [](const std::vector<ScriptToken>& a) -> std::function<void(ScriptContext&)> {
    if (a.size() == 1 && a[0].quoted) {
      std::string label = a[0].text;
      return [label](ScriptContext& ctx) {
        // Looked up when the step runs, since earlier steps may be what brings the element up.
        // Error throws, so center holds a value below it.
        auto center = ctx.app().Service<engine::UISystem>().FindLabelCenter(label);
        if (!center) ctx.Error("no visible UI element has the text or name \"" + label + "\"");
        TapAt(ctx, *center);
      };
    }
    if (a.size() != 2) throw std::invalid_argument("expected: tap X Y, or tap \"LABEL\"");
    Vector2 p = ParsePoint(a, 0);
    return [p](ScriptContext& ctx) { TapAt(ctx, p); };
  });
  c.Register("fingers", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "fingers N");
    int n = ParseInt(a[0], "N");
    if (n < 1 || n > 10) throw std::invalid_argument("N must be between 1 and 10");
    return [n](ScriptContext& ctx) {
      engine::Input& in = ctx.app().input();
      const auto& screen = in.screen();
      // Spreads the fingers evenly at half height. With n = 3 on a screen 400 wide, width * (i +
      // 1) / (n + 1) gives x = 100, 200 and 300.
      auto at = [&](int i) { return Vector2{screen.width * (i + 1) / (n + 1.0f), screen.height * 0.5f}; };
      // All presses are queued before one frame and all releases before the next, so the app sees
      // n fingers down together.
      for (int i = 0; i < n; ++i) in.QueueTouchDown(i, at(i));
      ctx.Frames(1);
      for (int i = 0; i < n; ++i) in.QueueTouchUp(i, at(i));
      ctx.Frames(2);
    };
  });
  c.Register("key", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "key NAME");
    // Resolved while parsing, so a misspelled key is reported before the script starts.
    auto key = engine::KeyCodeFromName(a[0].text);
    if (!key) throw std::invalid_argument("unknown key \"" + a[0].text + "\"");
    return [k = *key](ScriptContext& ctx) {
      ctx.app().input().QueueKey(k, true);
      ctx.Frames(1);
      ctx.app().input().QueueKey(k, false);
      ctx.Frames(2);
    };
  });
  // Held keys and gamepad buttons: down in one command, up in a later one (driving, holding).
  for (bool down : {true, false}) {
    c.Register(down ? "key down" : "key up", [down](const std::vector<ScriptToken>& a) {
      NeedArgs(a, 1, down ? "key down NAME" : "key up NAME");
      auto key = engine::KeyCodeFromName(a[0].text);
      if (!key) throw std::invalid_argument("unknown key \"" + a[0].text + "\"");
      return [k = *key, down](ScriptContext& ctx) {
        ctx.app().input().QueueKey(k, down);
        ctx.Frames(1);
      };
    });
    c.Register(down ? "button down" : "button up", [down](const std::vector<ScriptToken>& a) {
      NeedArgs(a, 1, down ? "button down NAME" : "button up NAME");
      auto button = engine::GamepadButtonFromName(a[0].text);
      if (!button) throw std::invalid_argument("unknown gamepad button \"" + a[0].text + "\"");
      return [b = *button, down](ScriptContext& ctx) {
        ctx.app().input().QueueButton(b, down);
        ctx.Frames(1);
      };
    });
  }
  c.Register("type", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "type \"TEXT\"");
    return [text = a[0].text](ScriptContext& ctx) {
      ctx.app().input().QueueText(text);
      ctx.Frames(1);
    };
  });
  c.Register("scroll", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "scroll DY");
    float dy = ParseFloat(a[0], "DY");
    return [dy](ScriptContext& ctx) {
      ctx.app().input().QueueScroll({0, dy});
      ctx.Frames(1);
    };
  });
  c.Register("expect log", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "expect log \"TEXT\"");
    return [text = QuotedOrWord(a[0])](ScriptContext& ctx) {
      // A match moves the log window past that line, so expectations have to follow the order in
      // which the lines were written. A failure leaves the window where it was.
      if (!ctx.ConsumeLineContaining(text)) ctx.Fail("no log line containing \"" + text + "\"");
    };
  });
  c.Register("expect no log", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "expect no log \"TEXT\"");
    return [text = QuotedOrWord(a[0])](ScriptContext& ctx) {
      // Taking the lines empties the window even if one of them matches, so they cannot satisfy a
      // later "expect log". Only the first offending line is reported.
      for (const auto& l : ctx.TakeLinesSinceLastExpect())
        if (l.text.find(text) != std::string::npos) {
          ctx.Fail("unexpected log line \"" + l.text + "\"");
          return;
        }
    };
  });
  c.Register("expect text", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 2, "expect text \"NAME\" \"TEXT\"");
    return [name = a[0].text, text = a[1].text](ScriptContext& ctx) {
      engine::GameObject* o = ctx.app().Find(name);
      // The text may sit on a child of the named object. It must match exactly, unlike the
      // substring search of the log commands.
      engine::Text* t = o ? o->GetComponentInChildren<engine::Text>() : nullptr;
      if (t == nullptr) {
        ctx.Fail("no active text element named \"" + name + "\"");
      } else if (t->text != text) {
        ctx.Fail("\"" + name + "\" shows \"" + t->text + "\", not \"" + text + "\"");
      }
    };
  });
  c.Register("print text", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "print text \"NAME\"");
    return [name = a[0].text](ScriptContext& ctx) {
      engine::GameObject* o = ctx.app().Find(name);
      // An input field has to be on the object itself, while a Text may be on a child. If both
      // exist, the field's text is printed.
      const auto* field = o ? o->GetComponent<engine::InputField>() : nullptr;
      const engine::Text* t = o ? o->GetComponentInChildren<engine::Text>() : nullptr;
      if (field == nullptr && t == nullptr) {
        ctx.Fail("no active text element named \"" + name + "\"");
        return;
      }
      ctx.out() << "text " << name << ": " << (field != nullptr ? field->text() : t->text) << "\n";
    };
  });
  c.Register("expect active", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "expect active \"NAME\"");
    return [name = a[0].text](ScriptContext& ctx) {
      if (ctx.app().Find(name) == nullptr) ctx.Fail("no active object named \"" + name + "\"");
    };
  });
  c.Register("expect inactive", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "expect inactive \"NAME\"");
    return [name = a[0].text](ScriptContext& ctx) {
      // Passes whenever Find returns nothing, so a name that exists nowhere counts as inactive
      // too.
      if (ctx.app().Find(name) != nullptr) ctx.Fail("\"" + name + "\" is active");
    };
  });
  c.Register("expect object", [](const std::vector<ScriptToken>& a) {
    // NAME near X Y Z within D makes seven arguments, with the keywords at 1 and 5.
    if (a.size() != 7 || a[1].text != "near" || a[5].text != "within")
      throw std::invalid_argument("expected: expect object \"NAME\" near X Y Z within D");
    engine::Vector3 p{ParseFloat(a[2], "X"), ParseFloat(a[3], "Y"), ParseFloat(a[4], "Z")};
    float d = ParseFloat(a[6], "D");
    return [name = a[0].text, p, d](ScriptContext& ctx) {
      engine::GameObject* o = ctx.app().Find(name);
      if (o == nullptr) {
        ctx.Fail("no active object named \"" + name + "\"");
        return;
      }
      engine::Vector3 at = o->transform().position();
      float dist = engine::Vector3::Distance(at, p);
      // Negated so that a NaN distance, for which every such comparison is false, fails as well. A
      // distance equal to D passes.
      if (!(dist <= d))
        ctx.Fail("\"" + name + "\" is at " + engine::fmtx::ToString(at, 3) + ", " + engine::fmtx::F4(dist) +
                 " m from " + engine::fmtx::ToString(p, 3));
    };
  });
  c.Register("expect interactable", [](const std::vector<ScriptToken>& a) {
    if (a.size() != 2 || (a[1].text != "true" && a[1].text != "false"))
      throw std::invalid_argument("expected: expect interactable \"NAME\" true|false");
    return [name = a[0].text, want = a[1].text == "true"](ScriptContext& ctx) {
      engine::GameObject* o = ctx.app().Find(name);
      auto* button = o ? o->GetComponent<engine::Button>() : nullptr;
      if (button == nullptr) {
        ctx.Fail("no active button named \"" + name + "\"");
      } else if (button->interactable != want) {
        ctx.Fail("\"" + name + "\" is " + (button->interactable ? "" : "not ") + "interactable");
      }
    };
  });
  c.Register("expect scene", [](const std::vector<ScriptToken>& a) {
    NeedArgs(a, 1, "expect scene \"NAME\"");
    return [name = a[0].text](ScriptContext& ctx) {
      engine::Scene* s = ctx.app().activeScene();
      std::string actual = s ? s->name() : "(none)";
      if (actual != name) ctx.Fail("the active scene is \"" + actual + "\", not \"" + name + "\"");
    };
  });
}

}  // namespace torv
