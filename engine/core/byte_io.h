// Byte writing and bounds-checked reading, the one pair every binary format of the project uses.
// The byte order is part of the type and so stated at every use: the network messages and the
// bake cache are big-endian (`BigEndianWriter`, `BigEndianReader`), the map files and GLB
// little-endian (`LittleEndianWriter`, `LittleEndianReader`). Floats are IEEE 754 single
// precision, their 32-bit pattern in the stated order; a GUID is its 16 bytes as
// Guid::ToByteArray gives them, whatever the order.
//
// The reader never reads past its span: a read that does not fit fails, records what was missing
// and where, and leaves the reader failed, so a decoder can chain reads and check once. A decoder
// may record its own error (Fail); the first error recorded is the one kept. Formats whose
// decoders report by exception check Failed() and throw.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/guid.h"

namespace engine {

// The unsigned integer of sizeof(T) bytes at `p`, in byte order `Order`.
template <std::endian Order, std::unsigned_integral T>
T LoadUnsigned(const uint8_t* p) {
  T v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    const size_t at = Order == std::endian::big ? i : sizeof(T) - 1 - i;
    v = static_cast<T>((v << 8) | p[at]);
  }
  return v;
}

template <std::endian Order>
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : _out(out) {}
  void U8(uint8_t v) { _out.push_back(v); }
  void U16(uint16_t v) { Unsigned(v); }
  void U32(uint32_t v) { Unsigned(v); }
  void U64(uint64_t v) { Unsigned(v); }
  void I16(int16_t v) { Unsigned(static_cast<uint16_t>(v)); }
  void I64(int64_t v) { Unsigned(static_cast<uint64_t>(v)); }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void Raw(std::span<const uint8_t> bytes) { _out.insert(_out.end(), bytes.begin(), bytes.end()); }
  void Raw(std::string_view text) { _out.insert(_out.end(), text.begin(), text.end()); }
  void Id(const Guid& id) {
    const auto bytes = id.ToByteArray();
    Raw(bytes);
  }
  size_t Size() const { return _out.size(); }

 private:
  template <std::unsigned_integral T>
  void Unsigned(T v) {
    for (size_t i = 0; i < sizeof(T); ++i) {
      const size_t shift = 8 * (Order == std::endian::big ? sizeof(T) - 1 - i : i);
      _out.push_back(static_cast<uint8_t>(v >> shift));
    }
  }
  std::vector<uint8_t>& _out;
};

template <std::endian Order>
class ByteReader {
 public:
  // `whole` names what the bytes are in errors ("the frame", "the file").
  explicit ByteReader(std::span<const uint8_t> bytes, const char* whole = "the frame") : _bytes(bytes), _whole(whole) {}

  bool U8(uint8_t& v, const char* what = "a byte") { return Unsigned(v, what); }
  bool U16(uint16_t& v, const char* what) { return Unsigned(v, what); }
  bool U32(uint32_t& v, const char* what) { return Unsigned(v, what); }
  bool U64(uint64_t& v, const char* what) { return Unsigned(v, what); }
  bool I16(int16_t& v, const char* what) { return Signed<uint16_t>(v, what); }
  bool I64(int64_t& v, const char* what) { return Signed<uint64_t>(v, what); }
  bool F32(float& v, const char* what) {
    uint32_t bits = 0;
    if (!U32(bits, what)) return false;
    v = std::bit_cast<float>(bits);
    return true;
  }
  bool Raw(size_t n, std::vector<uint8_t>& out, const char* what) {
    std::span<const uint8_t> view;
    if (!View(n, view, what)) return false;
    out.assign(view.begin(), view.end());
    return true;
  }
  bool Text(size_t n, std::string& out, const char* what) {
    std::span<const uint8_t> view;
    if (!View(n, view, what)) return false;
    out.assign(reinterpret_cast<const char*>(view.data()), n);
    return true;
  }
  // The next `n` bytes without copying them.
  bool View(size_t n, std::span<const uint8_t>& out, const char* what) {
    if (!Need(n, what)) return false;
    out = _bytes.subspan(_offset, n);
    _offset += n;
    return true;
  }
  bool Id(Guid& id, const char* what) {
    if (!Need(16, what)) return false;
    id = *Guid::FromBytes(_bytes.data() + _offset, 16);
    _offset += 16;
    return true;
  }
  // Everything that is left, e.g. a payload that runs to the end of the frame.
  void Rest(std::vector<uint8_t>& out) {
    out.assign(_bytes.begin() + static_cast<std::ptrdiff_t>(_offset), _bytes.end());
    _offset = _bytes.size();
  }

  // Fails unless `n` more bytes are present; reads nothing.
  bool Require(size_t n, const char* what) { return Need(n, what); }
  // Records a decoder's own error (unless one is recorded already); always false.
  bool Fail(std::string error) {
    if (_error.empty()) _error = std::move(error);
    return false;
  }

  size_t Remaining() const { return _bytes.size() - _offset; }
  size_t Offset() const { return _offset; }
  bool Failed() const { return !_error.empty(); }
  const std::string& Error() const { return _error; }

 private:
  template <std::unsigned_integral T>
  bool Unsigned(T& v, const char* what) {
    if (!Need(sizeof(T), what)) return false;
    v = LoadUnsigned<Order, T>(_bytes.data() + _offset);
    _offset += sizeof(T);
    return true;
  }
  template <std::unsigned_integral U, std::signed_integral S>
  bool Signed(S& v, const char* what) {
    U bits = 0;
    if (!Unsigned(bits, what)) return false;
    v = static_cast<S>(bits);
    return true;
  }
  bool Need(size_t n, const char* what) {
    if (!_error.empty()) return false;
    if (n <= Remaining()) return true;
    _error = "truncated: " + std::string(what) + " needs " + std::to_string(n) + " bytes at offset " +
             std::to_string(_offset) + " but " + _whole + " has " + std::to_string(_bytes.size());
    return false;
  }

  std::span<const uint8_t> _bytes;
  const char* _whole;
  size_t _offset = 0;
  std::string _error;
};

using BigEndianWriter = ByteWriter<std::endian::big>;
using BigEndianReader = ByteReader<std::endian::big>;
using LittleEndianWriter = ByteWriter<std::endian::little>;
using LittleEndianReader = ByteReader<std::endian::little>;

}  // namespace engine
