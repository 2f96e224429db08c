/*
 * Compares digests as lower-case hex strings, so letter case and length count as well as the
 * value. The first test settles Sha256Hex on messages with known digests. The second applies it to
 * the bytes FindFirmwareImage returns, so a mismatch there alone points to the image or the
 * build's digest and not to the algorithm.
 */
#include "update/image_check.h"
#include "update/images.h"
#include "update/sha256.h"

#include <gtest/gtest.h>

#include <string>

// The digest against the FIPS 180 examples, and the carried images' digests
// at run time against those the build computed from the files.
namespace {

TEST(Sha256, FipsExamples) {
  const struct {
    // The longest message, 1000000 bytes, is exactly 15625 blocks of 64, so its padding takes a
    // block of its own, as it does for 64 bytes.
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
       "mnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Lengths at the padding's edges: 55 bytes fit one block, 56 need two.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const auto& c : cases) {
    // A failure names the length, since the message itself may be a million characters.
    EXPECT_EQ(update::Sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
  }
}

TEST(Sha256, CarriedImagesMatchTheDigestsTheBuildComputed) {
  for (int n : {1, 2}) {
    const FirmwareImage image = FindFirmwareImage(n);
    ASSERT_TRUE(image.present()) << n;
    // 32 digest bytes, two hex digits each.
    EXPECT_EQ(update::BuiltImageDigest(n).size(), 64u) << n;
    EXPECT_EQ(update::Sha256Hex(image.text()), update::BuiltImageDigest(n)) << n;
  }
  EXPECT_NE(update::BuiltImageDigest(1), update::BuiltImageDigest(2));
  EXPECT_EQ(update::BuiltImageDigest(3), "");
}

} // namespace
