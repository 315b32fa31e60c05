// LocalizationProblem: why the latest request of a localization attempt did not localize, as the
// device knows it: the positioning service's reason and message and, from services that send it,
// the check that turned the picture away with its numbers; or why no answer came (no camera
// picture, an unreachable service). Describe() says it in words a user can act on, with the
// numbers ("too few matches: 29 of 67 agree on a pose, need 35"); where to go instead is for
// whoever knows the room (a scene's guidance).
//
//   LocalizationProblem p = LocalizationProblem::FromAnswer(response, 3);
//   panel.text = p.Describe();
#pragma once

#include <optional>
#include <string>

#include "arplatform/localization/vps_protocol.h"

namespace arplatform {

struct LocalizationProblem {
  enum class Kind {
    None,        // no problem (yet): no answer since the attempt started, or it localized
    NoCamera,    // no AR session runs, so there is no picture to send
    Request,     // the request got no answer (unreachable, too slow) or was refused
    Features,    // the picture shows too few features
    Matches,     // too few features match the map
    Inliers,     // too few matches agree on one pose
    Region,      // the pose found lies outside the place's region
    InView,      // the pose found puts too little of the map in view
    Seen,        // the picture shows too little of what the pose puts in view
    Other,       // a reason the service named without a check this device knows
  };

  Kind kind = Kind::None;
  int request = 0;      // the request's number within its attempt
  std::string reason;   // the service's reason ("NotEnoughMatches"), empty for Request and NoCamera
  std::string message;  // the service's or the client's message
  float value = 0.0f, limit = 0.0f;  // what the failed check measured and its limit
  int features = 0, matches = 0;     // from the answer
  std::optional<float> distance;     // metres from the place to the pose found, when one was found

  // A failed answer: the check it names, or the kind its reason implies for services that name none.
  static LocalizationProblem FromAnswer(const localization::LocalizeResponse& answer, int request);
  static LocalizationProblem Unanswered(Kind kind, std::string message, int request);

  bool operator==(const LocalizationProblem&) const = default;
  // The problem in words, with its numbers; empty for None.
  std::string Describe() const;
};

}  // namespace arplatform
