/*
 * Checks that ToString gives the enumerator's own spelling for a sample of the enumerations, and
 * that flag sets print as a joined list.
 */
#include "arplatform/ar_enums.h"

#include <gtest/gtest.h>

namespace arplatform {
namespace {

TEST(AREnums, PrintableNamesAreTheEnumeratorsNames) {
  EXPECT_STREQ(ToString(OcclusionTechnique::None), "None");
  EXPECT_STREQ(ToString(OcclusionTechnique::DepthBuffer), "DepthBuffer");
  EXPECT_STREQ(ToString(OcclusionTechnique::ScreenSpaceMesh), "ScreenSpaceMesh");
  EXPECT_STREQ(ToString(OcclusionTechnique::Automatic), "Automatic");
  EXPECT_STREQ(ToString(InterpolationMode::Balanced), "Balanced");
  EXPECT_STREQ(ToString(InterpolationMode::Smooth), "Smooth");
  EXPECT_STREQ(ToString(AnchorType::Plane), "Plane");
  EXPECT_STREQ(ToString(AwarenessInitializationError::AuthenticationFailed), "AuthenticationFailed");
  EXPECT_STREQ(ToString(RuntimeEnvironment::Simulation), "Simulation");
  // The operands go in as 32 then 1 but print lowest bit first, so the text depends on the set's
  // value and not on how it was written.
  EXPECT_EQ(ToString(ARHitTestResultType::ExistingPlaneUsingExtent | ARHitTestResultType::FeaturePoint),
            "FeaturePoint, ExistingPlaneUsingExtent");
  // An empty set still prints a word, so a label is not left blank.
  EXPECT_EQ(ToString(ARHitTestResultType::None), "None");
  EXPECT_EQ(ToString(PlaneDetection::Horizontal | PlaneDetection::Vertical), "Horizontal, Vertical");
}

}  // namespace
}  // namespace arplatform
