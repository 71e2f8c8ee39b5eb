// The folder a test keeps its own files in: image files, machine files, settings, logs.
#pragma once

#include <filesystem>
#include <string>

namespace zelvorin::testsupport {

// A fresh empty folder under the system's temporary folder (or under base), named after the
// running test, removed with its contents when the object goes, unless the environment
// variable ZELVORIN_KEEP_TEST_FILES is set. Every test that needs files of its own works in one.
class TestFolder {
public:
    TestFolder();
    // Under base: tests that need short paths (socket names) pass "/tmp".
    explicit TestFolder(const std::filesystem::path& base);
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The file name in the folder, as a path and as text for the callers that pass text on.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace zelvorin::testsupport
