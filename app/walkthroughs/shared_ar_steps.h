// Steps that several walkthroughs share: a phone joining the shared space by doing what the side
// panel's shared-AR hints say.
#pragma once

#include "app/walkthroughs/walkthrough.h"

namespace torv::walkthrough {

// One frame of doing what the panel's first note says about the shoe: turn or tilt towards it,
// step back or closer, or, with it in view and in range, step left and right in turn
// (`swayFrame` counts those frames). While tracking is limited the phone holds still.
void FollowTheShoeHint(Context& c, int phone, int& swayFrame);

}  // namespace torv::walkthrough
