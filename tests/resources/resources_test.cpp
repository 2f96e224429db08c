/*
 * Checks resource lookup from FindResourceA through SizeofResource, LoadResource and LockResource,
 * first on the built-in set and then with other sets installed in its place. A lookup uses
 * whichever set is installed at that moment, so a test that installs one must put the built-in set
 * back before it ends. The entries a test installs are its own locals, which is a second reason
 * for that order.
 */
#include "resources/resources.h"

#include "platform/last_error.h"
#include "platform/module.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The length has to come from SizeofResource because the bytes have no terminator to stop at.
std::string_view Bytes(HRSRC res) {
  return {static_cast<const char*>(LockResource(LoadResource(platform::kSelfModule, res))),
          SizeofResource(platform::kSelfModule, res)};
}

TEST(BuiltinResourcesTest, CarriesIconImagesAndAgreementText) {
  const struct {
    unsigned name;
    unsigned type;
    std::size_t size; // 0: any non-zero size
  } cases[] = {
      {IDR_MAINFRAME, RT_GROUP_ICON, 0},
      {IDR_FIRMWARE1, RT_HTML, 221412},
      {IDR_FIRMWARE2, RT_HTML, 581720},
      {IDR_LICENSE, RT_HTML, 0},
  };
  for (const auto& c : cases) {
    const HRSRC res = FindResourceA(platform::kSelfModule, c.name, c.type);
    // Asserted because the handle is dereferenced below to read its language.
    ASSERT_NE(res, nullptr) << c.name;
    const std::size_t size = SizeofResource(platform::kSelfModule, res);
    if (c.size != 0) {
      EXPECT_EQ(size, c.size) << c.name;
    } else {
      EXPECT_GT(size, 0u) << c.name;
    }
    EXPECT_EQ(res->language, LANG_JAPANESE_JAPAN);
  }
}

TEST(BuiltinResourcesTest, BytesAreUsedInPlaceWithoutTerminator) {
  const HRSRC res = FindResourceA(platform::kSelfModule, IDR_FIRMWARE1, RT_HTML);
  ASSERT_NE(res, nullptr);
  const void* first = LoadResource(platform::kSelfModule, res);
  // A second lookup and load yields the same bytes at the same address.
  const HRSRC again = FindResourceA(platform::InstanceHandle(), IDR_FIRMWARE1, RT_HTML);
  // The two handles, kSelfModule and InstanceHandle(), must find the same resource, and loading
  // must hand out its address and not a fresh copy.
  EXPECT_EQ(LoadResource(platform::InstanceHandle(), again), first);
  const std::string_view text = Bytes(res);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find('\0'), std::string_view::npos);
}

TEST(BuiltinResourcesTest, UnknownNameTypeOrModuleIsNotFound) {
  // The type is judged before the name: RT_ICON is in no entry and gives the type error, whereas
  // IDR_MAINFRAME exists only as a group icon, so asking for it as RT_HTML gives the name error.
  // An unknown module gives the data error although name and type are good.
  const struct {
    platform::HMODULE module;
    unsigned name;
    unsigned type;
    platform::DWORD error;
  } cases[] = {
      {platform::kSelfModule, 131, RT_HTML, ERROR_RESOURCE_NAME_NOT_FOUND},
      {platform::kSelfModule, IDR_FIRMWARE1, RT_ICON, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {platform::kSelfModule, IDR_MAINFRAME, RT_HTML, ERROR_RESOURCE_NAME_NOT_FOUND},
      {0x12340000, IDR_FIRMWARE1, RT_HTML, ERROR_RESOURCE_DATA_NOT_FOUND},
      {platform::kNoModule, IDR_FIRMWARE1, RT_HTML, ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that the error of the case before cannot be taken for this one's.
    platform::SetLastError(0);
    EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr) << c.name;
    EXPECT_EQ(platform::GetLastError(), c.error) << c.name;
  }
}

// The null from a failed lookup can be passed straight on: it gives size 0 and a null address.
TEST(BuiltinResourcesTest, NullHandleHasNoSizeAndNoBytes) {
  EXPECT_EQ(SizeofResource(platform::kSelfModule, nullptr), 0u);
  EXPECT_EQ(LoadResource(platform::kSelfModule, nullptr), nullptr);
}

TEST(InstalledResourcesTest, ReplaceTheBuiltinSetUntilRestored) {
  static const char kOne[] = {'S'};
  // The second entry is present but has no bytes, which must stay distinct from an entry that is
  // not there.
  const ResourceEntry entries[] = {
      {RT_HTML, IDR_FIRMWARE1, LANG_JAPANESE_JAPAN, kOne, 1},
      {RT_HTML, IDR_FIRMWARE2, LANG_JAPANESE_JAPAN, nullptr, 0},
  };
  const ResourceSet set{entries};
  {
    // Ends with the block, which brings the built-in set back for the checks after it.
    const ScopedResourceSet installed(set);
    const HRSRC one = FindResourceA(platform::kSelfModule, IDR_FIRMWARE1, RT_HTML);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(LoadResource(platform::kSelfModule, one), kOne);
    EXPECT_EQ(SizeofResource(platform::kSelfModule, one), 1u);

    const HRSRC empty = FindResourceA(platform::kSelfModule, IDR_FIRMWARE2, RT_HTML);
    // An empty resource is still found: the handle is not null, and only its size and address show
    // that there is nothing in it.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SizeofResource(platform::kSelfModule, empty), 0u);
    EXPECT_EQ(LoadResource(platform::kSelfModule, empty), nullptr);

    // An installed set replaces the built-in one completely. A name it lacks is not looked up in
    // the set behind it.
    EXPECT_EQ(FindResourceA(platform::kSelfModule, IDR_LICENSE, RT_HTML), nullptr);
  }
  const HRSRC back = FindResourceA(platform::kSelfModule, IDR_FIRMWARE1, RT_HTML);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(SizeofResource(platform::kSelfModule, back), 221412u);
}

TEST(InstalledResourcesTest, InstallReturnsThePreviousSet) {
  const ResourceSet empty{};
  const ResourceSet* builtin = InstallResourceSet(&empty);
  EXPECT_EQ(builtin, &BuiltinResourceSet());
  EXPECT_EQ(FindResourceA(platform::kSelfModule, IDR_FIRMWARE1, RT_HTML), nullptr);
  // Null stands for the built-in set. The call also takes the local set out of use before it goes
  // out of scope.
  EXPECT_EQ(InstallResourceSet(nullptr), &empty);
  EXPECT_NE(FindResourceA(platform::kSelfModule, IDR_FIRMWARE1, RT_HTML), nullptr);
}

} // namespace
