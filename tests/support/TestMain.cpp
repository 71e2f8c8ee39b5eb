#include <gtest/gtest.h>

#include "tests/support/FenceWatch.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zelvorin::testsupport::WatchWriteFence();
    return RUN_ALL_TESTS();
}
