/*
 * Gives marker records and their sources a readable form, showing only the size of the application
 * data.
 */
#include "arplatform/markers/marker_metadata.h"

namespace arplatform {

const char* ToString(MarkerSource source) {
  switch (source) {
    case MarkerSource::Device: return "Device";
    case MarkerSource::Stationary: return "Stationary";
  }
  // Reached when the enum holds a number that is neither 1 nor 2.
  return "Unknown";
}

std::string MarkerMetadata::ToString() const {
  return "MarkerMetadata(SessionIdentifier: " + sessionIdentifier + ", Source: " + arplatform::ToString(source) +
         ", Data: " + std::to_string(data.size()) + " bytes)";
}

}  // namespace arplatform
