// Big-endian byte writing and bounds-checked reading for the wire protocol. The reader never
// reads past its span: a read that does not fit fails, records what was missing and leaves the
// reader failed, so a decoder can chain reads and check once.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/guid.h"

namespace arplatform::net {

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : _out(out) {}
  void U8(uint8_t v) { _out.push_back(v); }
  void U16(uint16_t v) { Unsigned(v, 2); }
  void U32(uint32_t v) { Unsigned(v, 4); }
  void I64(int64_t v) { Unsigned(static_cast<uint64_t>(v), 8); }
  // IEEE 754 single precision, its 32-bit pattern most significant byte first.
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void Raw(std::span<const uint8_t> bytes) { _out.insert(_out.end(), bytes.begin(), bytes.end()); }
  void Raw(const std::string& text) { _out.insert(_out.end(), text.begin(), text.end()); }
  void Id(const engine::Guid& id) {
    auto bytes = id.ToByteArray();
    Raw(bytes);
  }

 private:
  void Unsigned(uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) _out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t>& _out;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : _bytes(bytes) {}

  bool U8(uint8_t& v) {
    uint64_t x = 0;
    if (!Unsigned(x, 1, "a byte")) return false;
    v = static_cast<uint8_t>(x);
    return true;
  }
  bool U16(uint16_t& v, const char* what) {
    uint64_t x = 0;
    if (!Unsigned(x, 2, what)) return false;
    v = static_cast<uint16_t>(x);
    return true;
  }
  bool U32(uint32_t& v, const char* what) {
    uint64_t x = 0;
    if (!Unsigned(x, 4, what)) return false;
    v = static_cast<uint32_t>(x);
    return true;
  }
  bool I64(int64_t& v, const char* what) {
    uint64_t x = 0;
    if (!Unsigned(x, 8, what)) return false;
    v = static_cast<int64_t>(x);
    return true;
  }
  bool F32(float& v, const char* what) {
    uint32_t bits = 0;
    if (!U32(bits, what)) return false;
    v = std::bit_cast<float>(bits);
    return true;
  }
  bool Raw(size_t n, std::vector<uint8_t>& out, const char* what) {
    if (!Need(n, what)) return false;
    out.assign(_bytes.begin() + _offset, _bytes.begin() + _offset + n);
    _offset += n;
    return true;
  }
  bool Text(size_t n, std::string& out, const char* what) {
    if (!Need(n, what)) return false;
    out.assign(reinterpret_cast<const char*>(_bytes.data()) + _offset, n);
    _offset += n;
    return true;
  }
  bool Id(engine::Guid& id, const char* what) {
    if (!Need(16, what)) return false;
    id = *engine::Guid::FromBytes(_bytes.data() + _offset, 16);
    _offset += 16;
    return true;
  }
  // Everything that is left, e.g. a payload that runs to the end of the frame.
  void Rest(std::vector<uint8_t>& out) {
    out.assign(_bytes.begin() + _offset, _bytes.end());
    _offset = _bytes.size();
  }

  // Fails unless `n` more bytes are present; reads nothing.
  bool Require(size_t n, const char* what) { return Need(n, what); }

  size_t Remaining() const { return _bytes.size() - _offset; }
  size_t Offset() const { return _offset; }
  bool Failed() const { return !_error.empty(); }
  const std::string& Error() const { return _error; }

 private:
  bool Unsigned(uint64_t& v, int width, const char* what) {
    if (!Need(static_cast<size_t>(width), what)) return false;
    v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | _bytes[_offset + i];
    _offset += static_cast<size_t>(width);
    return true;
  }
  bool Need(size_t n, const char* what) {
    if (!_error.empty()) return false;
    if (n <= Remaining()) return true;
    _error = "truncated: " + std::string(what) + " needs " + std::to_string(n) + " bytes at offset " +
             std::to_string(_offset) + " but the frame has " + std::to_string(_bytes.size());
    return false;
  }

  std::span<const uint8_t> _bytes;
  size_t _offset = 0;
  std::string _error;
};

}  // namespace arplatform::net
