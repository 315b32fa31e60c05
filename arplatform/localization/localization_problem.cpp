/*
 * Turns a failed answer, or the lack of one, into a LocalizationProblem and then into a sentence.
 * FromAnswer picks the kind and copies the numbers, Unanswered covers requests without an answer,
 * and Describe chooses its wording by kind, so each kind needs its numbers filled in beforehand.
 */
#include "arplatform/localization/localization_problem.h"

#include <cmath>

#include <fmt/format.h>

namespace arplatform {

using Kind = LocalizationProblem::Kind;

namespace {

// Names must match exactly, case included; an unknown one gives Other, which Describe words from
// the reason and message instead of the numbers.
Kind KindOfCheck(const std::string& name) {
  if (name == "features") return Kind::Features;
  if (name == "matches") return Kind::Matches;
  if (name == "inliers") return Kind::Inliers;
  if (name == "region") return Kind::Region;
  if (name == "inView") return Kind::InView;
  if (name == "seen") return Kind::Seen;
  return Kind::Other;
}

// Counts print as whole numbers; they travel as JSON numbers.
long long Count(float value) { return std::llround(value); }

}  // namespace

// A named check outranks the reason: "NotEnoughMatches" with the check "inliers" gives Inliers.
LocalizationProblem LocalizationProblem::FromAnswer(const localization::LocalizeResponse& answer, int request) {
  LocalizationProblem p;
  p.request = request;
  p.reason = answer.reason;
  p.message = answer.message;
  p.features = answer.features;
  p.matches = answer.matches;
  p.distance = answer.distance;
  if (answer.failedCheck) {
    p.kind = KindOfCheck(answer.failedCheck->name);
    p.value = answer.failedCheck->value;
    p.limit = answer.failedCheck->limit;
  } else {
    // Without a check, one reason alone maps to a kind of its own; "NotEnoughMatches" becomes
    // Other here. The limit stays 0, which Describe takes as unknown.
    p.kind = answer.reason == "NotEnoughFeatures" ? Kind::Features : Kind::Other;
    if (p.kind == Kind::Features) p.value = static_cast<float>(answer.features);
  }
  return p;
}

LocalizationProblem LocalizationProblem::Unanswered(Kind kind, std::string message, int request) {
  LocalizationProblem p;
  p.kind = kind;
  p.message = std::move(message);
  p.request = request;
  return p;
}

std::string LocalizationProblem::Describe() const {
  switch (kind) {
    case Kind::None: return {};
    case Kind::NoCamera: return "no camera picture: " + message;
    case Kind::Request: return message;
    case Kind::Features:
      // No limit is known, so the message stands in for "need 0".
      if (limit <= 0.0f) return "too few features: " + message;
      return fmt::format("too few features: the picture shows {}, need {}", Count(value), Count(limit));
    case Kind::Matches:
      return fmt::format("too few matches: {} of {} features match the map, need {}", Count(value), features,
                         Count(limit));
    case Kind::Inliers:
      // Inliers are counted out of the matches, as matches are out of the features above.
      return fmt::format("too few matches: {} of {} agree on a pose, need {}", Count(value), matches, Count(limit));
    case Kind::Region:
      return fmt::format("the pose found is {:.1f} m from the place, outside its region of {:.1f} m", value, limit);
    case Kind::InView:
      return fmt::format("the pose found shows little of the place: {} map points in view, need {}", Count(value),
                         Count(limit));
    case Kind::Seen:
      return fmt::format("the picture shows too little of the place: {} of the map points in view are seen, need {}",
                         Count(value), Count(limit));
    case Kind::Other: break;
  }
  // An empty reason would otherwise leave a stray ": " in front.
  return reason.empty() ? message : reason + ": " + message;
}

}  // namespace arplatform
