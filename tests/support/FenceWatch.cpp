#include "tests/support/FenceWatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "disk/WriteFence.h"

namespace zelvorin::testsupport {
namespace {

std::string reportPath;

void RemoveReport() {
    if (!reportPath.empty()) unlink(reportPath.c_str());
}

class FenceListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (const FenceRefusal& r : TakeFenceRefusals())
            ADD_FAILURE() << "unexpected write-fence refusal (" << r.Operation << "): drive " << r.DriveNumber
                          << " sectors " << r.FirstSector << "+" << r.SectorCount;
    }
};

}  // namespace

void WatchWriteFence() {
    char name[] = "/tmp/zelvorin-fence-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
        close(fd);
        reportPath = name;
        setenv("ZELVORIN_FENCE_REPORT", name, 1);
        std::atexit(RemoveReport);
    }
    // Appended after the result printer: the end-of-test events run in reverse order, so a
    // failure added here is counted before the test's result is printed.
    ::testing::UnitTest::GetInstance()->listeners().Append(new FenceListener);
}

}  // namespace zelvorin::testsupport
