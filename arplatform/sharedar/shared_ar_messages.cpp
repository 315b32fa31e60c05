/*
 * Converts between the values shared AR works with and the bytes of its three messages. An encoder
 * fills a message struct and hands it to EncodeSharedARMessage; a decoder reads into a local
 * struct through DecodeSharedARMessage and copies to the caller's outputs only on success, so a
 * refused message leaves them unchanged and sets just the error.
 */
#include "arplatform/sharedar/shared_ar_messages.h"

#include <algorithm>

namespace arplatform {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

std::vector<uint8_t> EncodeStateMessage(const net::Peer& subject, PeerState state) {
  SharedARStateMessage m;
  m.subject = subject;
  m.state = state;
  return EncodeSharedARMessage(m);
}

std::vector<uint8_t> EncodePoseMessage(const Matrix4x4& pose) {
  SharedARPoseMessage m;
  m.position = pose.GetPosition();
  // The pose's quaternion, so a pose with scale still sends a pure rotation.
  m.rotation = pose.rotation();
  return EncodeSharedARMessage(m);
}

std::vector<uint8_t> EncodeMapMessage(const SharedARMap& map) {
  SharedARMapMessage m;
  m.identifier = map.identifier;
  // Cuts instead of failing: of 1500 points the first 1024 are sent, the highest count the decoder
  // accepts. The min also keeps the end iterator inside a shorter vector.
  m.points.assign(map.points.begin(), map.points.begin() + std::min(map.points.size(), kSharedARMaxMapPoints));
  return EncodeSharedARMessage(m);
}

bool DecodeStateMessage(std::span<const uint8_t> bytes, net::Peer& subject, PeerState& state, std::string& error) {
  SharedARStateMessage m;
  if (!DecodeSharedARMessage(bytes, m, error)) return false;
  subject = m.subject;
  state = m.state;
  return true;
}

bool DecodePoseMessage(std::span<const uint8_t> bytes, Matrix4x4& pose, std::string& error) {
  SharedARPoseMessage m;
  if (!DecodeSharedARMessage(bytes, m, error)) return false;
  pose = Matrix4x4::TRS(m.position, m.rotation, Vector3::one());
  return true;
}

bool DecodeMapMessage(std::span<const uint8_t> bytes, SharedARMap& map, std::string& error) {
  SharedARMapMessage m;
  if (!DecodeSharedARMessage(bytes, m, error)) return false;
  map.identifier = m.identifier;
  map.points = std::move(m.points);
  return true;
}

}  // namespace arplatform
