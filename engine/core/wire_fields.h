// Binary messages described once. A message type lists its fields, in wire order, in a static
// `Fields()` that returns a tuple of `Field{"what", &Message::member, encoding}`; writing,
// reading and the sample value the round-trip tests use all walk that one list, so a field added
// there is written, read and tested, and `DescribesEveryMember<M>` (checked by the tests) fails to
// compile when a member of a plain message is left out of it.
//
// An encoding is a small value with
//   void Write(ByteWriter<O>&, const T&) const;
//   bool Read(ByteReader<O>&, T&, const char* what) const;   false once the reader has an error
//   T Sample() const;                                         a valid value other than T{}
// and, when its size does not depend on the value, `static constexpr size_t kBytes`.
// The generic ones are here; a layer adds its own (a peer, a role) with the same three members.
// Readers refuse bytes that are not a valid value with a reason that names the field.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector3.h"

namespace engine::wire {

template <typename Message, typename T, typename Encoding>
struct Field {
  const char* what;
  T Message::*member;
  Encoding encoding;
};
template <typename Message, typename T, typename Encoding>
Field(const char*, T Message::*, Encoding) -> Field<Message, T, Encoding>;

// Calls `f(field)` for each field `Description` lists, in wire order. The description is usually
// the message itself; a message whose layout depends on a kind (one struct for several records)
// has one description per kind, each listing members of the message.
template <typename Description, typename F>
constexpr void ForEachField(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, Description::Fields());
}

template <typename Description, std::endian Order, typename Message>
void WriteFieldsAs(ByteWriter<Order>& w, const Message& m) {
  ForEachField<Description>([&](const auto& field) { field.encoding.Write(w, m.*field.member); });
}
template <std::endian Order, typename Message>
void WriteFields(ByteWriter<Order>& w, const Message& m) {
  WriteFieldsAs<Message>(w, m);
}

// Reads the fields in order and stops at the first that fails (the reader holds the reason).
template <typename Description, std::endian Order, typename Message>
bool ReadFieldsAs(ByteReader<Order>& r, Message& m) {
  return std::apply([&](const auto&... field) { return (field.encoding.Read(r, m.*field.member, field.what) && ...); },
                    Description::Fields());
}
template <std::endian Order, typename Message>
bool ReadFields(ByteReader<Order>& r, Message& m) {
  return ReadFieldsAs<Message>(r, m);
}

// Sets every field `Description` lists to its encoding's sample.
template <typename Description, typename Message>
void FillSamplesAs(Message& m) {
  ForEachField<Description>([&](const auto& field) { m.*field.member = field.encoding.Sample(); });
}

// A message whose every described field holds its encoding's sample.
template <typename Message>
Message SampleOf() {
  Message m{};
  FillSamplesAs<Message>(m);
  return m;
}

namespace detail {
struct AnyMember {
  template <typename T>
  operator T() const;  // NOLINT: converts to any member type, never called
};
template <typename T, typename... A>
constexpr size_t MemberCount() {
  if constexpr (sizeof...(A) > 32) {
    return 0;
  } else if constexpr (requires { T{A{}..., AnyMember{}}; }) {
    return MemberCount<T, A..., AnyMember>();
  } else {
    return sizeof...(A);
  }
}
}  // namespace detail

// True when an aggregate message has exactly as many members as `Description` lists fields.
template <typename Message, typename Description = Message>
inline constexpr bool DescribesEveryMember =
    detail::MemberCount<Message>() == std::tuple_size_v<decltype(Description::Fields())>;

// ---- Generic encodings ----------------------------------------------------------------------

namespace detail {
template <typename T, bool = std::is_enum_v<T>>
struct WireOf {
  using type = T;
};
template <typename T>
struct WireOf<T, true> {
  using type = std::underlying_type_t<T>;
};
}  // namespace detail

// An unsigned integer of the member's own width (or an enum through its underlying type) with
// an inclusive range of valid values.
template <typename T>
struct Int {
  using Wire = typename detail::WireOf<T>::type;
  Wire min = std::numeric_limits<Wire>::min();
  Wire max = std::numeric_limits<Wire>::max();
  Wire sample = 1;
  static constexpr size_t kBytes = sizeof(Wire);

  template <std::endian O>
  void Write(ByteWriter<O>& w, const T& v) const {
    const auto bits = static_cast<std::make_unsigned_t<Wire>>(static_cast<Wire>(v));
    if constexpr (sizeof(Wire) == 1) w.U8(bits);
    if constexpr (sizeof(Wire) == 2) w.U16(bits);
    if constexpr (sizeof(Wire) == 4) w.U32(bits);
    if constexpr (sizeof(Wire) == 8) w.U64(bits);
  }
  template <std::endian O>
  bool Read(ByteReader<O>& r, T& v, const char* what) const {
    std::make_unsigned_t<Wire> bits = 0;
    bool ok = false;
    if constexpr (sizeof(Wire) == 1) ok = r.U8(bits, what);
    if constexpr (sizeof(Wire) == 2) ok = r.U16(bits, what);
    if constexpr (sizeof(Wire) == 4) ok = r.U32(bits, what);
    if constexpr (sizeof(Wire) == 8) ok = r.U64(bits, what);
    if (!ok) return false;
    const auto value = static_cast<Wire>(bits);
    if (value < min || value > max) {
      if constexpr (std::is_enum_v<T>) return r.Fail("unknown " + std::string(what) + " " + std::to_string(value));
      return r.Fail(std::string(what) + " " + std::to_string(value) + " is not between " + std::to_string(min) +
                    " and " + std::to_string(max));
    }
    v = static_cast<T>(value);
    return true;
  }
  T Sample() const { return static_cast<T>(sample); }
};

// A constant byte (a format version): anything else is refused.
struct Version {
  uint8_t value = 1;
  static constexpr size_t kBytes = 1;
  template <std::endian O>
  void Write(ByteWriter<O>& w, uint8_t) const {
    w.U8(value);
  }
  template <std::endian O>
  bool Read(ByteReader<O>& r, uint8_t& v, const char* what) const {
    if (!r.U8(v, what)) return false;
    return v == value || r.Fail("unknown " + std::string(what) + " " + std::to_string(v));
  }
  uint8_t Sample() const { return value; }
};

// A finite single-precision float, optionally within ±limit.
struct Float {
  float limit = std::numeric_limits<float>::infinity();
  float sample = 0.5f;
  static constexpr size_t kBytes = 4;
  template <std::endian O>
  void Write(ByteWriter<O>& w, float v) const {
    w.F32(v);
  }
  template <std::endian O>
  bool Read(ByteReader<O>& r, float& v, const char* what) const {
    return r.F32(v, what) && Check(r, v, what, "");
  }
  float Sample() const { return sample; }

  // The value check alone; `component` (" x") follows `what` in the error, built only on failure.
  template <std::endian O>
  bool Check(ByteReader<O>& r, float v, const char* what, const char* component) const {
    if (!std::isfinite(v)) return r.Fail(std::string(what) + component + " is not a finite number");
    return std::abs(v) <= limit ||
           r.Fail(std::string(what) + component + " is beyond " + std::to_string(static_cast<long long>(limit)));
  }
};

// x, y, z as three Floats; errors name the component ("position y").
struct Vector {
  Float component;
  static constexpr size_t kBytes = 12;
  template <std::endian O>
  void Write(ByteWriter<O>& w, const Vector3& v) const {
    w.F32(v.x), w.F32(v.y), w.F32(v.z);
  }
  template <std::endian O>
  bool Read(ByteReader<O>& r, Vector3& v, const char* what) const {
    return r.F32(v.x, what) && component.Check(r, v.x, what, " x") && r.F32(v.y, what) &&
           component.Check(r, v.y, what, " y") && r.F32(v.z, what) && component.Check(r, v.z, what, " z");
  }
  Vector3 Sample() const { return {component.sample, -component.sample, 2 * component.sample}; }
};

// A GUID's 16 bytes.
struct Id {
  static constexpr size_t kBytes = 16;
  template <std::endian O>
  void Write(ByteWriter<O>& w, const Guid& v) const {
    w.Id(v);
  }
  template <std::endian O>
  bool Read(ByteReader<O>& r, Guid& v, const char* what) const {
    return r.Id(v, what);
  }
  Guid Sample() const { return *Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e"); }
};

// A list: its count (any integer encoding: Int<uint16_t>{1, 1024}, a varint with a limit), then
// each item.
template <typename Item, typename CountEncoding, typename ItemEncoding>
struct List {
  CountEncoding count;
  ItemEncoding item;
  using Count = decltype(CountEncoding{}.Sample());

  template <std::endian O>
  void Write(ByteWriter<O>& w, const std::vector<Item>& v) const {
    count.Write(w, static_cast<Count>(v.size()));
    for (const Item& x : v) item.Write(w, x);
  }
  template <std::endian O>
  bool Read(ByteReader<O>& r, std::vector<Item>& v, const char* what) const {
    Count n = 0;
    if (!count.Read(r, n, what)) return false;
    // Item by item, so a count the bytes cannot hold allocates nothing beyond what they hold.
    v.clear();
    for (Count i = 0; i < n; ++i) {
      Item x{};
      if (!item.Read(r, x, what)) return false;
      v.push_back(std::move(x));
    }
    return true;
  }
  std::vector<Item> Sample() const { return std::vector<Item>(2, item.Sample()); }
};

// A fixed number of items, without a count.
template <typename Item, size_t N, typename ItemEncoding>
struct Array {
  ItemEncoding item;
  template <std::endian O>
  void Write(ByteWriter<O>& w, const std::array<Item, N>& v) const {
    for (const Item& x : v) item.Write(w, x);
  }
  template <std::endian O>
  bool Read(ByteReader<O>& r, std::array<Item, N>& v, const char* what) const {
    for (Item& x : v)
      if (!item.Read(r, x, what)) return false;
    return true;
  }
  std::array<Item, N> Sample() const {
    std::array<Item, N> v;
    v.fill(item.Sample());
    return v;
  }
};

// A flag as one byte, 0 or 1.
struct Bool {
  static constexpr size_t kBytes = 1;
  template <std::endian O>
  void Write(ByteWriter<O>& w, bool v) const {
    w.U8(v ? 1 : 0);
  }
  template <std::endian O>
  bool Read(ByteReader<O>& r, bool& v, const char* what) const {
    uint8_t b = 0;
    if (!r.U8(b, what)) return false;
    if (b > 1) return r.Fail(std::string(what) + " " + std::to_string(b) + " is neither 0 nor 1");
    v = b == 1;
    return true;
  }
  bool Sample() const { return true; }
};

// x, y, z, w as four Floats.
struct Rotation {
  Float component;
  static constexpr size_t kBytes = 16;
  template <std::endian O>
  void Write(ByteWriter<O>& w, const Quaternion& q) const {
    w.F32(q.x), w.F32(q.y), w.F32(q.z), w.F32(q.w);
  }
  template <std::endian O>
  bool Read(ByteReader<O>& r, Quaternion& q, const char* what) const {
    return r.F32(q.x, what) && component.Check(r, q.x, what, " x") && r.F32(q.y, what) &&
           component.Check(r, q.y, what, " y") && r.F32(q.z, what) && component.Check(r, q.z, what, " z") &&
           r.F32(q.w, what) && component.Check(r, q.w, what, " w");
  }
  Quaternion Sample() const { return {0, 0.6f, 0, 0.8f}; }
};

// The fields of a nested struct, in place, as `Description` (by default the struct) lists them.
template <typename Struct, typename Description = Struct>
struct Nested {
  template <std::endian O>
  void Write(ByteWriter<O>& w, const Struct& v) const {
    WriteFieldsAs<Description>(w, v);
  }
  template <std::endian O>
  bool Read(ByteReader<O>& r, Struct& v, const char*) const {
    return ReadFieldsAs<Description>(r, v);
  }
  Struct Sample() const {
    Struct s{};
    FillSamplesAs<Description>(s);
    return s;
  }
};

}  // namespace engine::wire
