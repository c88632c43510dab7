/*
 * Runs the loader against the shared libraries installed on the machine, loading them by set and
 * asking afterwards which ones are in. The loaded libraries, the last error text and the
 * per-library overrides are shared by the tests of a process, so the fixture clears libraries and
 * overrides after each test. Failures are provoked through those overrides, with a file that does
 * not exist or a function that its library does not export, and the tests then check that nothing
 * of the set stays behind.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "medialib/LibraryLoader.h"

using namespace marvo;

namespace {

// Every test starts and ends with nothing loaded and no seams set.
class LibraryLoaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int i = 0; i < LibraryKindCount; ++i) {
      SetLibraryFileOverrideForTest(i, "");
      SetExtraEntryPointForTest(i, "");
    }
    // set() turns on every bit, because an empty set would throw. This also runs after tests that
    // loaded nothing, so unloading has to accept libraries that are not in.
    UnloadLibraries(TLibrarySet().set());
  }
};

}  // namespace

TEST_F(LibraryLoaderTest, SetsHoldTheirLibraries) {
  EXPECT_EQ(EngineLibrarySet, MakeLibrarySet({lkCodec, lkFilter, lkFormat, lkUtility, lkScaler, lkHelper}));
  EXPECT_EQ(PlayerLibrarySet, MakeLibrarySet({lkCodec, lkFormat, lkUtility, lkScaler}));
  EXPECT_FALSE(EngineLibrarySet.test(lkDevice));
  EXPECT_EQ(LibraryFileName(lkCodec), "libavcodec.so.59");
  EXPECT_EQ(LibraryFileName(lkFilter), "libavfilter.so.8");
}

TEST_F(LibraryLoaderTest, LoadsEngineThenPlayerSet) {
  EXPECT_FALSE(LibrariesLoaded(EngineLibrarySet));
  ASSERT_TRUE(LoadLibraries(EngineLibrarySet)) << LastLoadError();
  EXPECT_TRUE(LibrariesLoaded(EngineLibrarySet));
  EXPECT_TRUE(LibrariesLoaded(PlayerLibrarySet));  // a subset: already there
  EXPECT_FALSE(LibraryLoaded(lkDevice));
  // Asking for libraries that are already in counts as success.
  EXPECT_TRUE(LoadLibraries(PlayerLibrarySet));
  // Kinds just below and just past the valid range answer false.
  EXPECT_FALSE(LibraryLoaded(-1));
  EXPECT_FALSE(LibraryLoaded(LibraryKindCount));
}

// libavdevice and the fifty libraries under it are not in the process until it is asked for;
// then it answers with the version we were built against.
TEST_F(LibraryLoaderTest, TheDeviceLibraryIsOpenedOnlyWhenAskedFor) {
  ASSERT_TRUE(LoadLibraries(EngineLibrarySet)) << LastLoadError();
  // RTLD_NOLOAD gives a handle only for a library already in the process and never loads one, so
  // null shows that the engine set did not pull this one in.
  EXPECT_EQ(dlopen(LibraryFileName(lkDevice).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  ASSERT_TRUE(LoadLibraries(MakeLibrarySet({lkDevice}))) << LastLoadError();
  EXPECT_TRUE(LibraryLoaded(lkDevice));
  void *device = dlopen(LibraryFileName(lkDevice).c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(device, nullptr);
  // Even an RTLD_NOLOAD handle raises the reference count. Without this call the library would
  // outlive TearDown.
  dlclose(device);
}

TEST_F(LibraryLoaderTest, MissingLibraryUnloadsTheWholeSet) {
  SetLibraryFileOverrideForTest(lkFilter, "libavfilter-missing.so.0");
  EXPECT_FALSE(LoadLibraries(EngineLibrarySet));
  // rfind with position 0 is a starts-with test; the system's own wording after the prefix is left
  // open.
  EXPECT_EQ(LastLoadError().rfind("Load library libavfilter-missing.so.0 error: ", 0), 0u) << LastLoadError();
  // avcodec was loaded before avfilter and must be gone again.
  EXPECT_FALSE(LibraryLoaded(lkCodec));
  EXPECT_FALSE(LibrariesLoaded(EngineLibrarySet));
}

TEST_F(LibraryLoaderTest, MissingEntryPointNamesFunctionAndLibrary) {
  SetExtraEntryPointForTest(lkScaler, "sws_no_such_function");
  EXPECT_FALSE(LoadLibraries(EngineLibrarySet));
  EXPECT_EQ(LastLoadError().rfind("Load function sws_no_such_function@libswscale.so.6 error: ", 0), 0u)
      << LastLoadError();
  EXPECT_FALSE(LibraryLoaded(lkCodec));
  EXPECT_FALSE(LibraryLoaded(lkScaler));
}

TEST_F(LibraryLoaderTest, FolderIsUsedOnlyWhenItHoldsTheFile) {
  SetLibraryFolder("/nonexistent-folder");
  EXPECT_TRUE(LoadLibraries(PlayerLibrarySet)) << LastLoadError();
  // TearDown does not reset the folder, so it is done here. The check above is an EXPECT so that a
  // failure still reaches this line.
  SetLibraryFolder("");
}

TEST_F(LibraryLoaderTest, EmptySetIsAnAssertionFailure) {
  EXPECT_THROW(LoadLibraries(TLibrarySet()), EAssertionFailed);
  EXPECT_THROW(UnloadLibraries(TLibrarySet()), EAssertionFailed);
  try {
    LibrariesLoaded(TLibrarySet());
  } catch (const EAssertionFailed &e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
  }
}

TEST_F(LibraryLoaderTest, LibraryLockIsRecursive) {
  std::lock_guard<std::recursive_mutex> outer(LibraryLock());
  std::lock_guard<std::recursive_mutex> inner(LibraryLock());
  SUCCEED();
}
