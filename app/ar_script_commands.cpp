/*
 * Turns the words of camera script commands into closures that act on a device's simulated camera.
 * Each registered handler works in two stages: the outer lambda checks its tokens while the script
 * is parsed, and the lambda it returns does the work when that step runs. Literal numbers and path
 * files are therefore rejected before anything moves, while `@NAME` spots wait for the room that
 * is loaded at run time. The closures own what they captured and fetch the rig through the
 * context, so they hold no pointer to a device. Camera steps then advance frames, so a following
 * step starts after the motion.
 */
#include "app/ar_script_commands.h"

#include <cmath>

#include <fmt/format.h>

#include "app/script_context.h"
#include "arplatform/ar_session_factory.h"
#include "arplatform/imagedetection/ar_image_anchor.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world_limits.h"

namespace torv {

using arplatform::sim::CameraPath;
using arplatform::sim::CameraPose;
using arplatform::sim::CameraRig;
using engine::Vector3;

namespace {

CameraRig& Rig(ScriptContext& ctx) { return ctx.app().Service<arplatform::sim::SimulatedDevice>().cameraRig(); }

// Positions stay within the simulated world's extent (±10 km), so no sensor arithmetic overflows.
Vector3 ParsePosition(const std::vector<ScriptToken>& a, size_t at) {
  // The caller must have checked that `a` holds three tokens from `at` on; no bounds are tested
  // here.
  const char* names[3] = {"X", "Y", "Z"};
  float v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = ParseFloat(a[at + i], names[i]);
    // Written as a negated `<=` so that NaN, which fails every ordered comparison, would be
    // refused as well as 40000. The limits in the message are spelled out by hand and must follow
    // kMaxWorldMetres.
    if (!(std::fabs(v[i]) <= arplatform::sim::kMaxWorldMetres))
      throw std::invalid_argument(std::string(names[i]) + " must be between -10000 and 10000 metres");
  }
  return {v[0], v[1], v[2]};
}

float ParseAngle(const ScriptToken& token, const char* name) {
  const float v = ParseFloat(token, name);
  // The same negated form as in ParsePosition. Angles are not wrapped, so 450 is accepted and
  // passed on as 450.
  if (!(std::fabs(v) <= arplatform::sim::kMaxAngleDegrees))
    throw std::invalid_argument(std::string(name) + " must be between -36000 and 36000 degrees");
  return v;
}

// `@NAME`: a spot of the room (docs/environments.md), looked up when the command runs, so one
// script runs in every room that has the spots it names.
bool IsSpot(const ScriptToken& token) { return !token.quoted && token.text.size() > 1 && token.text[0] == '@'; }

// The result refers into the current world's description, so use it at once and do not keep it
// across a change of world. `needsView` is true for commands that copy the spot's angles and false
// for `camera look`, which needs only its position.
const arplatform::sim::EnvironmentSpot& FindSpot(ScriptContext& ctx, const std::string& token, bool needsView) {
  const auto& room = ctx.app().Service<arplatform::sim::SimulatedDevice>().world().description();
  const std::string name = token.substr(1);
  const arplatform::sim::EnvironmentSpot* spot = room.FindSpot(name);
  // Both error branches rely on ctx.Error not returning: the code after them dereferences `spot`.
  if (spot == nullptr) {
    std::string known;
    // The separator goes before each name but the first, giving "door, lamp" for two spots.
    for (const auto& s : room.spots) known += (known.empty() ? "" : ", ") + s.name;
    ctx.Error("the room " + room.name + " has no spot \"" + name + "\" (it has: " + (known.empty() ? "none" : known) +
              ")");
  }
  if (needsView && !spot->hasView)
    ctx.Error("the room " + room.name + "'s spot \"" + name +
              "\" is a point, not a camera pose (it has no yaw or pitch)");
  return *spot;
}

// Pass a spot that FindSpot accepted with `needsView`, since the angles of a plain point carry no
// meaning.
CameraPose SpotPose(const arplatform::sim::EnvironmentSpot& spot) {
  return {spot.position, spot.yaw, spot.pitch, spot.roll};
}

}  // namespace

void RegisterCameraCommands(ScriptCommands& c) {
  c.Register("print anchors", [](const std::vector<ScriptToken>& a) {
    if (!a.empty()) throw std::invalid_argument("expected: print anchors");
    return [](ScriptContext& ctx) {
      for (const auto& session : ctx.app().Service<arplatform::ARSessionFactory>().sessions())
        for (const auto& anchor : session->anchors()) {
          const Vector3 p = anchor->transform().GetPosition();
          const engine::Quaternion q = anchor->transform().rotation();
          std::string name;
          // The cast gives null for other kinds of anchor, which leaves `name` empty; an image
          // anchor gets a leading space and its image's name.
          if (const auto* image = dynamic_cast<const arplatform::ARImageAnchor*>(anchor.get()))
            name = " " + image->referenceImage().name();
          ctx.out() << fmt::format("anchor {}{} {}: {:.6f} {:.6f} {:.6f} / {:.6f} {:.6f} {:.6f} {:.6f}\n",
                                   arplatform::ToString(anchor->anchorType()), name, anchor->identifier().ToString(), p.x,
                                   p.y, p.z, q.x, q.y, q.z, q.w);
        }
    };
  });
  // The return type is spelled out because the two branches return different closure types, which
  // a lambda cannot deduce to one type.
  c.Register("camera pose", [](const std::vector<ScriptToken>& a) -> std::function<void(ScriptContext&)> {
    if (a.size() == 1 && IsSpot(a[0])) {
      const std::string name = a[0].text;
      // The name is captured by value and looked up on each run, since the room is not consulted
      // during parsing.
      return [name](ScriptContext& ctx) {
        Rig(ctx).SetPose(SpotPose(FindSpot(ctx, name, true)));
        ctx.Frames(1);
      };
    }
    if (a.size() != 5 && a.size() != 6)
      throw std::invalid_argument("expected: camera pose X Y Z YAW PITCH [ROLL], or camera pose @SPOT");
    // A braced list is evaluated left to right, so the first bad number in the line is the one
    // reported.
    CameraPose pose{ParsePosition(a, 0), ParseAngle(a[3], "YAW"), ParseAngle(a[4], "PITCH"),
                    a.size() == 6 ? ParseAngle(a[5], "ROLL") : 0.0f};
    return [pose](ScriptContext& ctx) {
      Rig(ctx).SetPose(pose);
      ctx.Frames(1);
    };
  });
  c.Register("camera move", [](const std::vector<ScriptToken>& a) -> std::function<void(ScriptContext&)> {
    const char* usage = "expected: camera move X Y Z [YAW PITCH] over SECONDS, or camera move @SPOT over SECONDS";
    if (a.size() == 3 && IsSpot(a[0]) && a[1].text == "over" && !a[1].quoted) {
      const std::string name = a[0].text;
      const float seconds = ParseFloat(a[2], "SECONDS");
      if (seconds < 0.0f || seconds > 3600.0f) throw std::invalid_argument("SECONDS must be between 0 and 3600");
      return [name, seconds](ScriptContext& ctx) {
        Rig(ctx).MoveTo(SpotPose(FindSpot(ctx, name, true)), seconds);
        // A zero duration takes the one-frame branch, so the step still advances the application.
        if (seconds > 0.0f)
          ctx.Wait(seconds);
        else
          ctx.Frames(1);
      };
    }
    // The size test must come first: it keeps `a.size() - 2` from wrapping round on a short list.
    // With 5 tokens `over` is at index 3, with 7 at index 5.
    if ((a.size() != 5 && a.size() != 7) || a[a.size() - 2].text != "over" || a[a.size() - 2].quoted)
      throw std::invalid_argument(usage);
    Vector3 position = ParsePosition(a, 0);
    bool turn = a.size() == 7;
    float yaw = turn ? ParseAngle(a[3], "YAW") : 0.0f;
    float pitch = turn ? ParseAngle(a[4], "PITCH") : 0.0f;
    float seconds = ParseFloat(a.back(), "SECONDS");
    if (seconds < 0.0f || seconds > 3600.0f) throw std::invalid_argument("SECONDS must be between 0 and 3600");
    return [=](ScriptContext& ctx) {
      CameraRig& rig = Rig(ctx);
      // The target starts from the pose at run time, not at parse time, so roll, and yaw and pitch
      // when omitted, keep what earlier steps left.
      CameraPose target = rig.pose();
      target.position = position;
      if (turn) {
        target.yaw = yaw;
        target.pitch = pitch;
      }
      rig.MoveTo(target, seconds);
      if (seconds > 0.0f)
        ctx.Wait(seconds);
      else
        ctx.Frames(1);
    };
  });
  c.Register("camera look", [](const std::vector<ScriptToken>& a) -> std::function<void(ScriptContext&)> {
    if (a.size() == 1 && IsSpot(a[0])) {
      const std::string name = a[0].text;
      return [name](ScriptContext& ctx) {
        const Vector3 target = FindSpot(ctx, name, false).position;
        // LookAt can refuse a target, such as the camera's own position. That is only known at run
        // time, so the reason is passed through ctx.Error, which reports it as a script error.
        try {
          Rig(ctx).LookAt(target);
        } catch (const std::invalid_argument& e) {
          ctx.Error(std::string("camera look: ") + e.what());
        }
        ctx.Frames(1);
      };
    }
    if (a.size() != 3) throw std::invalid_argument("expected: camera look X Y Z, or camera look @SPOT");
    Vector3 target = ParsePosition(a, 0);
    return [target](ScriptContext& ctx) {
      try {
        Rig(ctx).LookAt(target);
      } catch (const std::invalid_argument& e) {
        ctx.Error(std::string("camera look: ") + e.what());
      }
      ctx.Frames(1);
    };
  });
  c.Register("camera path", [](const std::vector<ScriptToken>& a) {
    if (a.size() != 1) throw std::invalid_argument("expected: camera path FILE");
    // Shared ownership lets copies of the std::function use one loaded path instead of duplicating
    // it.
    auto path = std::make_shared<CameraPath>(CameraPath::Load(a[0].text));
    return [path](ScriptContext& ctx) {
      Rig(ctx).PlayPath(*path);
      if (path->duration() > 0.0f)
        ctx.Wait(path->duration());
      else
        ctx.Frames(1);
    };
  });
}

}  // namespace torv
