// A test that cannot run because a tool it needs is missing (a program or package of the
// build machine, or one of our own programs that was not built) fails, so that a run of the
// suite in CI never passes with tests left out. A developer without the tool sets
// ZELVORIN_ALLOW_MISSING_TOOLS=1 to have those tests skipped instead.
//
//     if (FindTool("mkfs.ext4").empty()) ZELVORIN_MISSING_TOOL() << "mkfs.ext4 is not installed";
//
// Like GTEST_SKIP(), it returns from the function it is used in.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zelvorin::testsupport {

inline bool MissingToolsAllowed() {
    const char* allowed = std::getenv("ZELVORIN_ALLOW_MISSING_TOOLS");
    return allowed != nullptr && std::string(allowed) != "" && std::string(allowed) != "0";
}

inline ::testing::TestPartResult::Type MissingToolResult() {
    return MissingToolsAllowed() ? ::testing::TestPartResult::kSkip : ::testing::TestPartResult::kFatalFailure;
}

inline const char* MissingToolHeading() {
    return MissingToolsAllowed() ? "" : "a tool this test needs is missing (ZELVORIN_ALLOW_MISSING_TOOLS=1 skips such tests): ";
}

}  // namespace zelvorin::testsupport

#define ZELVORIN_MISSING_TOOL()                                                                                 \
    return GTEST_MESSAGE_(::zelvorin::testsupport::MissingToolHeading(),                                        \
                          ::zelvorin::testsupport::MissingToolResult())
