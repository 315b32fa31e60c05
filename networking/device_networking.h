// The device's networking service lives in the platform (arplatform/net/device_networking.h), so
// that shared AR and the scenes share it; the samples keep their short name for it.
#pragma once

#include "arplatform/net/device_networking.h"

namespace Korvel::TORVExamples {

using DeviceNetworking = arplatform::net::DeviceNetworking;

}  // namespace Korvel::TORVExamples
