/*
 * Computes SHA-256 over input that arrives in pieces of whatever length. Update passes full
 * 64-byte blocks to Block, which folds them into the running state, and keeps the remainder
 * buffered for the next call. Digest pads the message through that same path and then reads the
 * state out, so it consumes the hash: call it or HexDigest once, after the last Update.
 */
#include "arplatform/preload/sha256.h"

#include <bit>
#include <cstring>

namespace arplatform {

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

}  // namespace

Sha256::Sha256()
    : _state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Block(const uint8_t* p) {
  uint32_t w[64];
  // Words are assembled big-endian byte by byte, so the result does not depend on the host's byte
  // order or the alignment of p.
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t{p[4 * i]} << 24 | uint32_t{p[4 * i + 1]} << 16 | uint32_t{p[4 * i + 2]} << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = _state[0], b = _state[1], c = _state[2], d = _state[3];
  uint32_t e = _state[4], f = _state[5], g = _state[6], h = _state[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Assignment order matters: each variable takes its neighbour's old value before that
    // neighbour is overwritten, and e reads d before d becomes c.
    h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  _state[0] += a, _state[1] += b, _state[2] += c, _state[3] += d;
  _state[4] += e, _state[5] += f, _state[6] += g, _state[7] += h;
}

void Sha256::Update(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;  // an empty span may hold no pointer at all, which memcpy must not see
  _length += bytes.size();
  size_t i = 0;
  // Tops up a partial block first. With 10 bytes held and 60 arriving, 54 complete the block and
  // the last 6 are buffered below.
  if (_buffered > 0) {
    size_t take = std::min(bytes.size(), 64 - _buffered);
    std::memcpy(_buffer.data() + _buffered, bytes.data(), take);
    _buffered += take;
    i = take;
    if (_buffered < 64) return;
    Block(_buffer.data());
    _buffered = 0;
  }
  for (; i + 64 <= bytes.size(); i += 64) Block(bytes.data() + i);
  std::memcpy(_buffer.data(), bytes.data() + i, bytes.size() - i);
  _buffered = bytes.size() - i;
}

std::array<uint8_t, 32> Sha256::Digest() {
  // Taken before padding, because Update below also adds the padding to _length.
  const uint64_t bits = _length * 8;
  uint8_t pad[72] = {0x80};
  // Leaves 8 bytes for the length at the end of a block. With 3 bytes buffered, 53 of padding plus
  // 8 fill one block; with 60, 60 plus 8 run to the end of a second. The largest case, 56
  // buffered, uses all 72 bytes of pad.
  size_t padLength = (_buffered < 56 ? 56 : 120) - _buffered;
  for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Update({pad, padLength + 8});
  std::array<uint8_t, 32> out;
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(_state[i] >> (24 - 8 * k));
  return out;
}

std::string Sha256::HexDigest() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : Digest()) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

}  // namespace arplatform
