#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace zelvorin::testsupport {

namespace fs = std::filesystem;

namespace {

// The running test's name as a file name: letters, digits, '.', '-' and '_' only, and short
// enough that a socket in the folder stays within its 108 bytes.
std::string FolderName() {
    std::string name = "tests";
    const auto* unit = ::testing::UnitTest::GetInstance();
    if (const auto* info = unit->current_test_info())
        name = std::string(info->test_suite_name()) + "." + info->name();
    else if (const auto* suite = unit->current_test_suite())
        name = suite->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    if (name.size() > 60) name.resize(60);
    return "zelvorin-" + name;
}

}  // namespace

TestFolder::TestFolder() : TestFolder(fs::temp_directory_path()) {}

TestFolder::TestFolder(const fs::path& base) {
    // mkdtemp makes a new folder with a name of its own, so tests running side by side (and
    // leftovers kept from earlier runs) never share one.
    std::string name = (base / (FolderName() + "-XXXXXX")).string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make a test folder under " + base.string());
    path_ = name;
}

TestFolder::~TestFolder() {
    if (std::getenv("ZELVORIN_KEEP_TEST_FILES")) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace zelvorin::testsupport
