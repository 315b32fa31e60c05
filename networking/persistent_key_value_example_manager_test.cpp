/*
 * Checks the colour sample at two levels: the byte form of a colour on its own, and whole scenes
 * run on two simulated phones, A and B. In the scene tests a touch queued on A makes its manager
 * store a colour, and a few frames later the server swatches of both phones must show it. The last
 * test calls the key-value handler directly, so it needs no connection.
 */
#include <gtest/gtest.h>

#include "networking/networking_scenes.h"
#include "networking/persistent_key_value_example_manager.h"
#include "networking/two_phones_fixture.h"

using namespace engine;
using namespace Korvel::TORVExamples;
using Korvel::TORVExamples::testing::TwoPhones;

TEST(PersistentKeyValue, ColourBytesAreBigEndianFloats) {
  std::vector<uint8_t> bytes;
  PersistentKeyValueExampleManager::WriteColor(bytes, Color(1, 0, 0, 1));
  // 1.0f is 0x3F800000, so red and alpha each give 3F 80 00 00, while green and blue give four
  // zero bytes.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0}));
  EXPECT_EQ(PersistentKeyValueExampleManager::ReadColor(bytes), Color(1, 0, 0, 1));
  // Fifteen bytes leave the alpha float one byte short.
  std::vector<uint8_t> shortValue(bytes.begin(), bytes.begin() + 15);
  EXPECT_THROW(PersistentKeyValueExampleManager::ReadColor(shortValue), std::out_of_range);
}

TEST(PersistentKeyValue, ATapStoresAColourThatBothPhonesShow) {
  TwoPhones p(BuildPersistentKeyValueScene);
  GameObject* localA = p.a->Find("LocalBlob");  // hidden until connected: not found
  EXPECT_EQ(localA, nullptr);
  p.JoinBoth("COLORS");
  auto* managerA = p.a->FindObjectOfType<PersistentKeyValueExampleManager>();
  ASSERT_TRUE(managerA->_localBlob->gameObject().activeSelf());
  // Joining shows the local swatch only; the server swatch stays hidden until a value arrives.
  EXPECT_FALSE(managerA->_serverBlob->gameObject().activeSelf());

  // A held finger stores once.
  p.a->input().QueueTouchDown(0, {500, 1700});
  p.Frames(4);
  EXPECT_EQ(TwoPhones::Count(p.logA, "Inserting to persistent store <Color: RGBA("), 1u);
  // The colour is random, so A's local swatch supplies the expected value.
  Color stored = managerA->_localBlob->color;
  auto* managerB = p.b->FindObjectOfType<PersistentKeyValueExampleManager>();
  EXPECT_TRUE(managerB->_serverBlob->gameObject().activeSelf());
  EXPECT_EQ(managerB->_serverBlob->color, stored);
  EXPECT_EQ(managerA->_serverBlob->color, stored);
  p.a->input().QueueTouchUp(0, {500, 1700});
  p.Frames(2);
  EXPECT_EQ(TwoPhones::Count(p.logA, "Inserting to persistent store"), 1u);
}

TEST(PersistentKeyValue, OtherKeysAreAnErrorAndAMissingSwatchIgnoresEverything) {
  TwoPhones p(BuildPersistentKeyValueScene);
  auto* manager = p.a->FindObjectOfType<PersistentKeyValueExampleManager>();
  std::vector<uint8_t> red;
  PersistentKeyValueExampleManager::WriteColor(red, Color(1, 0, 0, 1));
  // The payload is a valid colour, so only the key can cause the throw.
  EXPECT_THROW(manager->OnKeyValueUpdated("Other", red), std::invalid_argument);
  EXPECT_FALSE(manager->_serverBlob->gameObject().activeSelf());
  manager->_serverBlob.reset();
  manager->OnKeyValueUpdated("Other", red);  // no swatch: nothing, whatever the key
}
