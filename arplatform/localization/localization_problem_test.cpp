/*
 * Checks the kind and the exact sentence for failed answers, from FromAnswer through Describe, and
 * then the two cases that have no answer. The sentences are compared whole, so a change of wording
 * in Describe has to be made here too.
 */
#include "arplatform/localization/localization_problem.h"

#include <gtest/gtest.h>

using namespace arplatform;
using localization::LocalizeResponse;
using localization::VpsFailedCheck;

namespace {

// 400 and 67 differ from the checks' own numbers, so a sentence that counts out of the wrong total
// fails: "12 of 400 features", but "29 of 67 agree".
LocalizeResponse Failed(const char* reason, std::optional<VpsFailedCheck> check, const char* message = "as said") {
  LocalizeResponse r;
  r.reason = reason;
  r.message = message;
  r.features = 400;
  r.matches = 67;
  r.failedCheck = std::move(check);
  return r;
}

}  // namespace

TEST(LocalizationProblem, EachCheckIsSaidInWordsWithItsNumbers) {
  struct Case {
    LocalizeResponse answer;
    LocalizationProblem::Kind kind;
    const char* words;
  };
  using Kind = LocalizationProblem::Kind;
  // Two cases share the reason "NotEnoughMatches" and differ in their check, which shows that the
  // check decides the kind. The region's 3.34 and 3 test the rounding to one decimal, as 3.3 and
  // 3.0.
  const std::vector<Case> cases = {
      {Failed("NotEnoughFeatures", VpsFailedCheck{"features", 12, 20}), Kind::Features,
       "too few features: the picture shows 12, need 20"},
      {Failed("NotEnoughMatches", VpsFailedCheck{"matches", 12, 20}), Kind::Matches,
       "too few matches: 12 of 400 features match the map, need 20"},
      {Failed("NotEnoughMatches", VpsFailedCheck{"inliers", 29, 35}), Kind::Inliers,
       "too few matches: 29 of 67 agree on a pose, need 35"},
      {Failed("PoseRejected", VpsFailedCheck{"region", 3.34f, 3}), Kind::Region,
       "the pose found is 3.3 m from the place, outside its region of 3.0 m"},
      {Failed("PoseRejected", VpsFailedCheck{"inView", 230, 400}), Kind::InView,
       "the pose found shows little of the place: 230 map points in view, need 400"},
      {Failed("PoseRejected", VpsFailedCheck{"seen", 1423, 1572}), Kind::Seen,
       "the picture shows too little of the place: 1423 of the map points in view are seen, need 1572"},
      // A service that names no check, or one this device does not know: its reason and message.
      {Failed("PoseRejected", std::nullopt, "the pose is odd"), Kind::Other, "PoseRejected: the pose is odd"},
      {Failed("PoseRejected", VpsFailedCheck{"colour", 1, 2}, "too grey"), Kind::Other, "PoseRejected: too grey"},
      {Failed("NotEnoughFeatures", std::nullopt, "a blank picture"), Kind::Features,
       "too few features: a blank picture"},
  };
  for (const auto& c : cases) {
    auto p = LocalizationProblem::FromAnswer(c.answer, 4);
    // The expected words are printed on failure to tell which case it was.
    EXPECT_EQ(p.kind, c.kind) << c.words;
    EXPECT_EQ(p.request, 4);
    EXPECT_EQ(p.Describe(), c.words);
  }
  // A default problem has kind None and says nothing; an unanswered request gives its message
  // unchanged.
  EXPECT_EQ(LocalizationProblem{}.Describe(), "");
  EXPECT_EQ(LocalizationProblem::Unanswered(LocalizationProblem::Kind::Request, "request 2: unreachable", 2).Describe(),
            "request 2: unreachable");
}
