/*
 * Turns the live state of the localization sample into one step for the user, with notes about the
 * room's mapped places. Each reading starts afresh: it takes the directions to the places, picks
 * the one whose identifier the attempt carries, and lets the first matching state in a fixed order
 * (no session, attempt underway, failure, localization, idle) choose the wording. The idle,
 * underway and timed-out states share one piece of geometry advice, so the same pose gets the same
 * instruction in each. Nothing is kept between readings.
 */
#include "sharedspace/localization/localization_next_step.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "arplatform/localization/mapped_place_directions.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

using arplatform::LocalizationFailureReason;
using arplatform::LocalizationProblem;
using arplatform::MappedPlaceDirections;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples::Localization {

namespace {

// Where a camera sees what a place's map holds: the map's views stand between 0.4 and 0.9 of its
// radius from the place, 1.15 to 1.55 m above the floor, looking at it. Walking aims at three
// quarters of the radius. The window's W walks where the camera looks, so a camera looking down
// walks into the floor or the table: walking starts level.
constexpr float kFacingDegrees = 20.0f, kTiltDegrees = 25.0f, kNearest = 0.4f, kFarthest = 0.9f, kAim = 0.75f;
// Targets lie inside the accepted ranges: 1.4 m is between 1.0 and 1.8, and kAim is between
// kNearest and kFarthest. Keep it so when tuning, or a user who does what the advice says would be
// told to move again.
constexpr float kLowest = 1.0f, kHighest = 1.8f, kEyeHeight = 1.4f, kLevelDegrees = 8.0f;
// Walking far wants a straighter heading than looking does.
constexpr float kHeadingDegrees = 10.0f;

// For a radius of 2 m this gives "0.8–1.8 m".
std::string Band(const MappedPlaceDirections& d) {
  return fmt::format("{:.1f}–{:.1f} m", kNearest * d.radius, kFarthest * d.radius);
}

// Only a leading ASCII lower-case letter changes; an empty text, or one that starts with a digit
// or a capital, comes back as it was.
std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Leaving inPlace out of the braces keeps it false, so a new kind of correction needs only its
// text.
struct Advice {
  std::string text;  // lower case, to follow a colon or be capitalised
  bool inPlace = false;
};

// What to do from here to see the place as its map does: one change at a time, turning first so
// that walking then goes towards it.
Advice AdviceFor(const MappedPlaceDirections& d) {
  const std::string the = "the " + d.name;
  const bool far = d.distance > kFarthest * d.radius;
  // Far off, a small angle misses by much: 15° at 4.5 m leads about 1.2 m to the side, so walking
  // asks for 10° where looking accepts 20°. A negative turn is to the left.
  if (std::fabs(d.turnDegrees) > (far ? kHeadingDegrees : kFacingDegrees))
    return {fmt::format("turn {:.0f}° {} to face {} ({:.1f} m away)", std::fabs(d.turnDegrees),
                        d.turnDegrees < 0 ? "left" : "right", the, d.distance)};
  // The limits themselves pass. At 0.7 m the advice is to rise 1.4 - 0.7 = 0.7 m.
  if (d.cameraHeight < kLowest || d.cameraHeight > kHighest)
    return {fmt::format("{} {:.1f} m to eye height ({:.1f} m above the floor now): hold the right mouse button and "
                        "press {}",
                        d.cameraHeight < kLowest ? "rise" : "come down", std::fabs(kEyeHeight - d.cameraHeight),
                        d.cameraHeight, d.cameraHeight < kLowest ? "E" : "Q")};
  // Pitch matters here only before a walk, and positive is down. With a radius of 2 m, a camera
  // 4.5 m away and 15° down is told to level, then walk 4.5 - 0.75 * 2 = 3.0 m.
  if (far && std::fabs(d.cameraPitchDegrees) > kLevelDegrees)
    return {fmt::format("look level ({:.0f}° {} now), then walk {:.1f} m towards {}: W walks where the camera looks",
                        std::fabs(d.cameraPitchDegrees), d.cameraPitchDegrees > 0 ? "down" : "up",
                        d.distance - kAim * d.radius, the)};
  if (far)
    return {fmt::format("walk {:.1f} m towards {}, to {} from it", d.distance - kAim * d.radius, the, Band(d))};
  // Steps back to the aim distance rather than to the near limit: with a radius of 2 m, a camera
  // at 0.5 m is sent back 1.0 m, to 1.5 m.
  if (d.distance < kNearest * d.radius)
    return {fmt::format("step back {:.1f} m from {}: too close to see it whole", kAim * d.radius - d.distance, the)};
  // The tilt is relative to where the camera looks now, not to level: looking 40° up at a place
  // that lies 25° below level gives 65° down. It comes after the distance checks because moving
  // changes this angle.
  if (std::fabs(d.tiltDegrees) > kTiltDegrees)
    return {fmt::format("look {:.0f}° {} at {}", std::fabs(d.tiltDegrees), d.tiltDegrees > 0 ? "down" : "up", the)};
  // The one result with inPlace set; callers test it to word a good pose differently from a
  // correction.
  return {fmt::format("you face {} from {:.1f} m", the, d.distance), true};
}

// Gives two measurements: from the start pose, which helps to find the place, and from the
// camera's present pose.
std::string PlaceNote(const MappedPlaceDirections& d, bool selected) {
  return fmt::format("{} (map {}{}): {:.1f} m {} of the start pose; stand {} from it, facing it. From here: "
                     "{:.1f} m, {}",
                     Capitalised(d.name), d.identifier, selected ? ", the map identifier now" : "", d.startDistance,
                     arplatform::BearingWords(d.startTurnDegrees), Band(d), d.distance,
                     arplatform::BearingWords(d.turnDegrees));
}

// Joins identifiers as "a, b or c". The first item is tested before the last, so a single place
// gets no " or "; no places give an empty text, which callers have to rule out or word around.
std::string PlaceList(const std::vector<MappedPlaceDirections>& places) {
  std::string list;
  for (size_t i = 0; i < places.size(); ++i)
    list += (i == 0 ? "" : i + 1 == places.size() ? " or " : ", ") + places[i].identifier;
  return list;
}

// An attempt underway that has not localized: waiting for the first answer, or why the latest
// one did not localize and what to change.
NextStep Underway(const LocalizationProblem& problem, const MappedPlaceDirections* place) {
  using Kind = LocalizationProblem::Kind;
  // A null place means the map identifier matches none of the room's places, so the wording stays
  // general.
  const std::string mapName = place ? "the " + place->name + "'s map" : "the map";
  if (problem.kind == Kind::None)
    return {"Localizing against " + mapName + "…", StepTone::Wait,
            {"The first attempt of a run builds the place's map: a few seconds"}};
  if (problem.kind == Kind::NoCamera) return {Capitalised(problem.Describe()) + ": press Run AR", StepTone::Problem, {}};
  // Here the request itself went wrong, so the step points at the endpoint and not at the camera's
  // pose.
  if (problem.kind == Kind::Request)
    return {Capitalised(problem.Describe()) + ": check the VPS endpoint (empty: the service in this app)",
            StepTone::Problem, {}};
  std::string advice = "face the mapped place from within its radius";
  // A pose that passes every check can still fail to localize, so a small change of view is
  // suggested instead of a correction.
  if (place) {
    Advice a = AdviceFor(*place);
    advice = a.inPlace ? a.text +
                             ": turn a little left or right, or step to one side, keeping it in view (a plain wall "
                             "or the sky shows few features)"
                       : a.text;
  }
  return {Capitalised(problem.Describe()) + ": " + advice, StepTone::Problem, {}};
}

// Words the end of a run. Reasons that the pose can explain use the geometry advice; the others
// name the field or button to use.
NextStep Failed(LocalizationFailureReason reason, const LocalizationProblem& problem,
                const MappedPlaceDirections* place, const std::vector<MappedPlaceDirections>& places) {
  const std::string failed = std::string("Localization failed (") + arplatform::LocalizationFailureReasonName(reason) + ")";
  switch (reason) {
    case LocalizationFailureReason::Timeout: {
      // Without a recorded problem no answer arrived, so there is nothing to blame on the pose;
      // otherwise the last problem is told along with the advice.
      if (problem.kind == LocalizationProblem::Kind::None)
        return {failed + ": no answer came in time: press Localize again", StepTone::Problem, {}};
      std::string advice = place ? AdviceFor(*place).text : std::string("face the mapped place");
      return {failed + ": " + problem.Describe() + ": " + advice + ", then press Localize again", StepTone::Problem, {}};
    }
    case LocalizationFailureReason::InvalidEndpoint:
      return {failed + ": " + problem.message +
                  ": correct the VPS endpoint, or clear it for the service in this app; then press Localize",
              StepTone::Problem, {}};
    case LocalizationFailureReason::InvalidSettings:
      return {failed + ": " + problem.message + ": correct the field, then press Localize", StepTone::Problem, {}};
    // The identifiers offered come from the room's own list, and the empty list is worded
    // separately so that the sentence never reads "type  into".
    case LocalizationFailureReason::MapNotFound:
      return {failed + ": " + problem.message +
                  (places.empty() ? std::string(": type the identifier of a mapped place")
                                  : ": type " + PlaceList(places) + " into Map identifier") +
                  ", then press Localize",
              StepTone::Problem, {}};
    case LocalizationFailureReason::Unknown:
      return {failed + ": a forced failure (Fail): press Localize to try for real", StepTone::Problem, {}};
    // The message may be empty, and its colon is then left out with it.
    default:
      return {failed + (problem.message.empty() ? std::string() : ": " + problem.message) +
                  ": press Localize to try again",
              StepTone::Problem, {}};
  }
}

}  // namespace

// The order of the branches is the rule here: each one assumes that those above it did not apply.
// The place notes are added to whichever step wins.
NextStep LocalizationNextStep(engine::Application& app, const LocalizationExampleManager& manager) {
  const auto* attempt = manager._localizationAttemptManager.get();
  const auto* events = manager._localizationEventManager.get();
  if (attempt == nullptr || events == nullptr) return {};
  const std::vector<MappedPlaceDirections> places = arplatform::DirectionsToMappedPlaces(app);
  const MappedPlaceDirections* place = nullptr;
  // place points into the local vector, which must not change while it is in use. PlaceNote's
  // selected flag below compares these addresses. If two places shared an identifier, the later
  // would win.
  for (const auto& p : places)
    if (p.identifier == attempt->mapIdentifier) place = &p;
  std::vector<std::string> notes;
  for (const auto& p : places) notes.push_back(PlaceNote(p, &p == place));
  if (places.size() > 1) notes.push_back("Map identifier chooses the place: " + PlaceList(places));

  NextStep step;
  // The visible Run AR button stands for "no session running". It is tested first so that an old
  // failure or localization does not hide the need to start the camera.
  if (manager._runARButton && manager._runARButton->gameObject().activeInHierarchy()) {
    step = {"Press Run AR to start the camera", StepTone::Act, {}};
  } else if (attempt->localizationUnderway() && !attempt->localized()) {
    step = Underway(attempt->lastProblem(), place);
  } else if (events->latestFailure() != LocalizationFailureReason::None) {
    // A failure outranks a localization, so an earlier success is not announced while
    // latestFailure still holds a reason.
    step = Failed(events->latestFailure(), attempt->lastProblem(), place, places);
  } else if (const auto& latest = events->latestLocalization()) {
    // The text of the event is the map's identifier. One the room knows becomes "the sofa
    // (living_room_sofa)"; another, such as a manual "attic", stays "the attic map".
    std::string where = "the " + latest->text + " map";
    for (const auto& p : places)
      if (p.identifier == latest->text) where = "the " + p.name + " (" + p.identifier + ")";
    step = {"Localized against " + where + ": the yellow marker with the map's axes stands on its place",
            StepTone::Done,
            {"Reset clears the localization; Localize again refines it from another view"}};
  } else if (place == nullptr && attempt->serviceEndpoint.empty() && !places.empty()) {
    // Only with no endpoint typed can the room's list decide that an identifier is wrong; another
    // service may hold maps this room does not list, and then the general step below is used.
    step = {"Map identifier \"" + attempt->mapIdentifier + "\" names no mapped place of this room: type " +
                PlaceList(places),
            StepTone::Problem, {}};
  } else if (place == nullptr) {
    step = {"Face the mapped place, then press Localize", StepTone::Act, {}};
  } else {
    Advice a = AdviceFor(*place);
    step = a.inPlace ? NextStep{"Press Localize: " + a.text, StepTone::Act, {}}
                     : NextStep{Capitalised(a.text), StepTone::Act, {}};
  }
  // Appended last, so a step's own notes stay ahead of the place notes.
  step.notes.insert(step.notes.end(), notes.begin(), notes.end());
  return step;
}

void ProvideLocalizationNextStep(engine::Scene& scene, LocalizationExampleManager& manager) {
  // The function is kept and called later, so it holds a Ref and tests it at each call; once that
  // no longer leads to a manager, the step is empty.
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [ref = engine::Ref<LocalizationExampleManager>(&manager)](engine::Application& app) {
        return ref ? LocalizationNextStep(app, *ref) : NextStep{};
      });
}

}  // namespace Korvel::TORVExamples::Localization
