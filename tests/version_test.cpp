// The headers' version is the project's (CMakeLists.txt's project VERSION,
// which find_package and pkg-config give): raise both together.
#include <gtest/gtest.h>

#include <string_view>

#include "version.h"

namespace {

static_assert(TEXTSCREEN_VERSION_MAJOR == PROJECT_VERSION_MAJOR &&
                  TEXTSCREEN_VERSION_MINOR == PROJECT_VERSION_MINOR &&
                  TEXTSCREEN_VERSION_PATCH == PROJECT_VERSION_PATCH,
              "version.h and the project's VERSION differ");

TEST(Version, TheHeadersSayTheProjectsVersion) {
    EXPECT_EQ(std::string_view(TEXTSCREEN_VERSION), PROJECT_VERSION_TEXT);
}

} // namespace
