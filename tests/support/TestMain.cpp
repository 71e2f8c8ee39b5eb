/*
 * Connects the file-system tables, lets gtest read its flags, starts the write-fence watch, then
 * runs every test.
 */
#include <gtest/gtest.h>

#include "operations/FileSystemTables.h"
#include "tests/support/FenceWatch.h"

int main(int argc, char** argv) {
    zelvorin::ConnectFileSystemTables();
    ::testing::InitGoogleTest(&argc, argv);
    zelvorin::testsupport::WatchWriteFence();
    return RUN_ALL_TESTS();
}
