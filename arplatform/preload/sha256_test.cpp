/*
 * Checks digests against known answers while feeding the same text in pieces of several lengths,
 * so a digest must not depend on how the bytes are split across Update calls.
 */
#include "arplatform/preload/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arplatform {
namespace {

std::string Hash(const std::string& text, size_t piece) {
  Sha256 h;
  // `piece` must be at least 1 or the loop would not advance. The last piece is cut to what is
  // left; an empty text makes no Update call.
  for (size_t i = 0; i < text.size(); i += piece)
    h.Update({reinterpret_cast<const uint8_t*>(text.data()) + i, std::min(piece, text.size() - i)});
  return h.HexDigest();
}

TEST(Sha256, KnownDigestsWhateverThePieces) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: padding spills a block
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases)
    for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{1000}}) {
      // The million-byte text runs only with pieces of 64 and 1000.
      if (c.text.size() > 100000 && piece < 64) continue;
      EXPECT_EQ(Hash(c.text, std::max<size_t>(piece, 1)), c.digest) << c.text.size() << " in pieces of " << piece;
    }
}

}  // namespace
}  // namespace arplatform
