/*
 * Tests the private-profile reader and writer against files in a scratch folder. Each test writes
 * raw bytes with WriteRaw or with WritePrivateProfileStringA, then compares the exact bytes on
 * disk or the values that GetPrivateProfileStringA returns. The checks cover section and key
 * matching regardless of case, trimming and quote removal, cutting to the buffer size, where new
 * lines go, and line endings. They also check that a failed or refused write leaves the old file
 * and no stray files, and that an unchanged value does not replace the file.
 */
#include "platform/PrivateProfile.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace zelvorin::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets its own empty folder; path_ names a settings file inside it that does not exist
// until a test creates it.
class PrivateProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.Path();
        path_ = scratch_.File("Zelvorin.ini");
    }

    // Binary mode keeps "\r\n" intact, so tests can compare line endings byte for byte.
    static std::string ReadRaw(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteRaw(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Passes "0" as the default, so "0" below means the section or key was not found; the size of
    // 50 allows at most 49 characters.
    std::string Get(std::string_view section, std::string_view key, std::size_t size = 50) {
        return GetPrivateProfileStringA(section, key, "0", size, path_);
    }
    // Used to prove that writes leave no temporary or backup files in the folder.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
        return names;
    }

    testsupport::TestFolder scratch_;
    std::string dir_;
    std::string path_;
};

TEST_F(PrivateProfileTest, SeriesOfWritesGivesTheSettingsFileLayout) {
    const std::vector<std::pair<std::string, std::vector<std::pair<const char*, const char*>>>> sections = {
        {"Options",
         {{"Flag", "16389"},
          {"SelectIndex", "0"},
          {"SelectStart", "0"},
          {"LogIndex", "0"},
          {"AutoIndex", "0"},
          {"AutoStart", "0"},
          {"AutoOptions", "132"},
          {"AutoTime", "36527.0833333333"},
          {"WinState", "0"},
          {"LoadState", "1234"},
          {"IntOption", "4"},
          {"IntTime", "36527"},
          {"IntCheckTime", "95"}}},
        {"Drive C:",
         {{"Flag", "12"},
          {"LastBackup", "36526.9375"},
          {"NTVerifyTime", "0"},
          {"NTBackupTime", "610"},
          {"NTAlias", "0"}}},
        {"Drive D:",
         {{"Flag", "0"}, {"LastBackup", "0"}, {"NTVerifyTime", "0"}, {"NTBackupTime", "0"}, {"NTAlias", "0"}}},
    };
    const std::string expected =
        "[Options]\n"
        "Flag=16389\n"
        "SelectIndex=0\n"
        "SelectStart=0\n"
        "LogIndex=0\n"
        "AutoIndex=0\n"
        "AutoStart=0\n"
        "AutoOptions=132\n"
        "AutoTime=36527.0833333333\n"
        "WinState=0\n"
        "LoadState=1234\n"
        "IntOption=4\n"
        "IntTime=36527\n"
        "IntCheckTime=95\n"
        "[Drive C:]\n"
        "Flag=12\n"
        "LastBackup=36526.9375\n"
        "NTVerifyTime=0\n"
        "NTBackupTime=610\n"
        "NTAlias=0\n"
        "[Drive D:]\n"
        "Flag=0\n"
        "LastBackup=0\n"
        "NTVerifyTime=0\n"
        "NTBackupTime=0\n"
        "NTAlias=0\n";

    // The first write must create the file.
    EXPECT_FALSE(fs::exists(path_));
    for (const auto& [section, keys] : sections)
        for (const auto& [key, value] : keys)
            ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, path_)) << section << key;
    // Keys appear in first-write order under sections in first-write order, with "\n" line endings
    // and no blanks around "=".
    EXPECT_EQ(ReadRaw(path_), expected);

    // A second save of the same values in the same order changes nothing.
    for (const auto& [section, keys] : sections)
        for (const auto& [key, value] : keys) ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, path_));
    // Rewriting every key with its current value leaves the bytes unchanged.
    EXPECT_EQ(ReadRaw(path_), expected);

    for (const auto& [section, keys] : sections)
        for (const auto& [key, value] : keys) EXPECT_EQ(Get(section, key), value) << section << key;
    // The settings file is the only thing left in the folder.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Zelvorin.ini"});
}

TEST_F(PrivateProfileTest, ABatchOfWritesGivesTheSameFileAsWritesOneByOne) {
    // The lowercase "[options]", the spaced "flag = 1" and the CRLF endings test that a batch
    // matches names and keeps layout the same way single writes do.
    WriteRaw(path_, "; kept\r\n[options]\r\nflag = 1\r\n\r\n[Other]\r\nA=1\r\n");
    const std::string start = ReadRaw(path_);
    const std::vector<ProfileEntry> entries = {
        {"Options", "Flag", "5"}, {"Options", "LogIndex", "2"}, {"Drive C:", "Flag", "12"}, {"OTHER", "a", "2"}};
    for (const ProfileEntry& e : entries) ASSERT_TRUE(WritePrivateProfileStringA(e.Section, e.Key, e.Value, path_));
    // This byte result is the reference that the batch must reproduce from the same start.
    const std::string oneByOne = ReadRaw(path_);
    WriteRaw(path_, start);
    ASSERT_TRUE(WritePrivateProfileStrings(entries, path_));
    EXPECT_EQ(ReadRaw(path_), oneByOne);
    // One refused entry refuses the batch: the file stays as it was.
    EXPECT_FALSE(WritePrivateProfileStrings({{"Options", "Flag", "7"}, {"Options", "Bad=Key", "1"}}, path_));
    EXPECT_EQ(ReadRaw(path_), oneByOne);
}

TEST_F(PrivateProfileTest, ReadsNamesWithoutCaseAndValuesAsWritten) {
    // Covers CRLF and LF lines mixed in one file, padded names and values, quotes, lines without
    // "=", and a last line with no line ending.
    WriteRaw(path_,
             "; settings\r\n"
             "[ options ]\r\n"
             "  flag =  16389  \r\n"
             "Quoted=\"  two words  \"\r\n"
             "Single='x'\r\n"
             "Unbalanced=\"abc\r\n"
             "Mixed=\"abc'\r\n"
             "Empty=\r\n"
             "Lone=\"\r\n"
             "NoEquals\r\n"
             "Inner=a=b\r\n"
             "Tabbed=\t7\t\r\n"
             "[Drive C:]\n"
             "Flag=12\n"
             "LastBackup=36526.9375");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Quotes come off only when both ends hold the same quote character; "Unbalanced", "Mixed" and
    // the lone quote keep theirs. The value is split at the first "=" only ("Inner"), blanks and
    // tabs are trimmed, and comment and "NoEquals" lines are no keys.
    const Case cases[] = {
        {"Options", "Flag", "16389"},
        {"OPTIONS", "FLAG", "16389"},
        {" Options ", " flag", "16389"},
        {"Options", "Quoted", "  two words  "},
        {"Options", "Single", "x"},
        {"Options", "Unbalanced", "\"abc"},
        {"Options", "Mixed", "\"abc'"},
        {"Options", "Empty", ""},
        {"Options", "Lone", "\""},
        {"Options", "NoEquals", "0"},
        {"Options", "Inner", "a=b"},
        {"Options", "Tabbed", "7"},
        {"Options", "; settings", "0"},
        {"drive c:", "flag", "12"},
        {"Drive C:", "LastBackup", "36526.9375"},  // last line without a line ending
        {"Drive C:", "Quoted", "0"},               // keys belong to their own section
        {"Drive D:", "Flag", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(PrivateProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
    // With no file at all, every read returns the default.
    EXPECT_EQ(GetPrivateProfileStringA("Options", "Flag", "0", 50, path_), "0");
    // The default is trimmed like a stored value.
    EXPECT_EQ(GetPrivateProfileStringA("Options", "Flag", "7  ", 50, path_),
              "7");  // trailing blanks go
    EXPECT_EQ(GetPrivateProfileStringA("Options", "Flag", "", 50, path_), "");
    EXPECT_EQ(GetPrivateProfileStringA("Options", "Flag", "0", 50, dir_ + "/none/Zelvorin.ini"), "0");
    EXPECT_EQ(GetPrivateProfileStringA("Options", "Flag", "0", 50, dir_),
              "0");                   // a folder, not a file
    // Failed reads must not create the file.
    EXPECT_FALSE(fs::exists(path_));  // reading creates nothing

    // The "Flag=1" before any section belongs to no section, so it does not answer for Options.
    WriteRaw(path_, "Flag=1\n[Options]\nFlag=\n[Other]\nMissing=3\n");
    EXPECT_EQ(Get("Options", "Missing"), "0");
    EXPECT_EQ(Get("Nowhere", "Flag"), "0");
    EXPECT_EQ(Get("Options", "Flag"), "");  // present but empty is not missing
    // The size counts a terminator, so a size of 5 leaves 4 characters of the default.
    EXPECT_EQ(GetPrivateProfileStringA("Nowhere", "Flag", "0123456789", 5, path_), "0123");
}

TEST_F(PrivateProfileTest, ValueIsCutToTheBufferSize) {
    // 45 + 13 = 58 characters.
    const std::string longValue = std::string(45, '1') + "2345678901234";  // 58 characters
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "AutoTime", longValue, path_));
    // Size 50 keeps 49 characters and size 59 keeps all 58; size 2 keeps one character, and sizes
    // 1 and 0 keep none.
    EXPECT_EQ(Get("Options", "AutoTime"), longValue.substr(0, 49));
    EXPECT_EQ(Get("Options", "AutoTime", 59), longValue);
    EXPECT_EQ(Get("Options", "AutoTime", 2), "1");
    EXPECT_EQ(Get("Options", "AutoTime", 1), "");
    EXPECT_EQ(Get("Options", "AutoTime", 0), "");
    // Quotes come off before the cut.
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Name", "\"abcdef\"", path_));
    // The quotes come off first, then the cut, so "abcdef" with size 4 gives "abc", not "\"ab".
    EXPECT_EQ(Get("Options", "Name", 4), "abc");
}

TEST_F(PrivateProfileTest, OnlyTheFirstSectionAndKeyOfANameCount) {
    // The name "Options" appears twice as a section ([Options] and [OPTIONS]) and "Flag" twice as
    // a key in the first one; only the first of each is read or written.
    WriteRaw(path_, "[Options]\nFlag=1\nflag=2\n[Other]\nX=1\n[OPTIONS]\nFlag=3\nLate=4\n");
    EXPECT_EQ(Get("Options", "Flag"), "1");
    EXPECT_EQ(Get("Options", "Late"), "0");
    ASSERT_TRUE(WritePrivateProfileStringA("options", "FLAG", "9", path_));
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Late", "5", path_));
    // The update lands on the first "Flag", and the new key "Late" is appended to the first
    // Options section; the later duplicates stay untouched.
    EXPECT_EQ(ReadRaw(path_), "[Options]\nFlag=9\nflag=2\nLate=5\n[Other]\nX=1\n[OPTIONS]\nFlag=3\nLate=4\n");
}

TEST_F(PrivateProfileTest, WriteChangesOnlyTheKeysLine) {
    const std::string before =
        "; Zelvorin settings\n"
        "\n"
        "[Options]\n"
        "Flag=5\n"
        "  SelectIndex = 3 \n"
        "; a comment inside\n"
        "junk line\n"
        "LogIndex=0\n"
        "\n"
        "[Drive C:]\n"
        "Flag=12\n";
    // Comments, blank lines, a junk line and padded keys must survive a write that changes one
    // value.
    WriteRaw(path_, before);
    ASSERT_TRUE(WritePrivateProfileStringA("OPTIONS", "selectindex", "7", path_));
    ASSERT_TRUE(WritePrivateProfileStringA("Drive C:", "Flag", "8", path_));
    // The changed line keeps its leading blanks, its key spelling and " = ", while the value is
    // replaced and its trailing blank dropped.
    EXPECT_EQ(ReadRaw(path_),
              "; Zelvorin settings\n"
              "\n"
              "[Options]\n"
              "Flag=5\n"
              "  SelectIndex = 7\n"
              "; a comment inside\n"
              "junk line\n"
              "LogIndex=0\n"
              "\n"
              "[Drive C:]\n"
              "Flag=8\n");
    EXPECT_EQ(Get("Options", "SelectIndex"), "7");
}

TEST_F(PrivateProfileTest, NewKeysAndSectionsGoToTheEnd) {
    // The file ends without a line ending and holds blank lines after Options and an empty
    // section.
    WriteRaw(path_, "[Options]\nFlag=5\n\n\n[Empty]\n[Drive C:]\nFlag=12");
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "LogIndex", "2", path_));
    ASSERT_TRUE(WritePrivateProfileStringA("Empty", "A", "1", path_));
    ASSERT_TRUE(WritePrivateProfileStringA("Drive C:", "LastBackup", "36526.5", path_));
    ASSERT_TRUE(WritePrivateProfileStringA("Drive D:", "Flag", "0", path_));
    ASSERT_TRUE(WritePrivateProfileStringA(" Drive E: ", " Flag ", " 4 ", path_));
    // A new key goes right after the last key of its section, before any blank lines. The
    // unterminated last line gets a "\n". New sections go at the end, with names trimmed and the
    // value " 4 " written as given.
    EXPECT_EQ(ReadRaw(path_),
              "[Options]\nFlag=5\nLogIndex=2\n\n\n"
              "[Empty]\nA=1\n"
              "[Drive C:]\nFlag=12\nLastBackup=36526.5\n"
              "[Drive D:]\nFlag=0\n"
              "[Drive E:]\nFlag= 4 \n");
    // The padded value reads back trimmed.
    EXPECT_EQ(Get("Drive E:", "Flag"), "4");
}

TEST_F(PrivateProfileTest, KeepsWindowsLineEndings) {
    WriteRaw(path_, "[Options]\r\nFlag=5\r\n[Drive C:]\r\nFlag=12\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Flag", "6", path_));
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "LogIndex", "1", path_));
    ASSERT_TRUE(WritePrivateProfileStringA("Drive D:", "Flag", "0", path_));
    // Lines that are added copy the file's existing "\r\n" ending.
    EXPECT_EQ(ReadRaw(path_), "[Options]\r\nFlag=6\r\nLogIndex=1\r\n[Drive C:]\r\nFlag=12\r\n[Drive D:]\r\nFlag=0\r\n");
}

TEST_F(PrivateProfileTest, SameValueLeavesTheFileAlone) {
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Flag", "5", path_));
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    // Case-different names with the same value must not rewrite the file, so the inode stays the
    // same.
    ASSERT_TRUE(WritePrivateProfileStringA("options", "flag", "5", path_));
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // A real change writes a new file in place of the old one, so the inode differs.
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Flag", "6", path_));
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // replaced by a new file
}

TEST_F(PrivateProfileTest, FailedWritesTouchNothing) {
    // No folder, a file where the folder should be, a folder where the file should be.
    EXPECT_FALSE(WritePrivateProfileStringA("Options", "Flag", "5", dir_ + "/missing/Zelvorin.ini"));
    WriteRaw(dir_ + "/plain", "x");
    EXPECT_FALSE(WritePrivateProfileStringA("Options", "Flag", "5", dir_ + "/plain/Zelvorin.ini"));
    fs::create_directory(dir_ + "/folder.ini");
    EXPECT_FALSE(WritePrivateProfileStringA("Options", "Flag", "5", dir_ + "/folder.ini"));
    EXPECT_TRUE(fs::is_directory(dir_ + "/folder.ini"));
    EXPECT_FALSE(fs::exists(dir_ + "/missing"));

    // Names and values that cannot be one line of the file are refused.
    const std::string before = "[Options]\nFlag=5\n";
    WriteRaw(path_, before);
    struct Refused {
        std::string section, key, value;
    };
    // Line breaks, NUL, "=", "[" , "]", a leading ";" and empty or blank names would each break
    // the one-line key or section format, so each is refused.
    const Refused refused[] = {
        {"Options", "Flag", "5\n[Evil]"}, {"Options", "Flag", "5\rX=1"}, {"Options", "Flag", std::string("5\0", 2)},
        {"Options", "Fl\nag", "5"},       {"Options", "A=B", "5"},       {"Options", "", "5"},
        {"Options", "  ", "5"},           {"Options", "[Drive]", "5"},   {"Options", ";Flag", "5"},
        {"Opt]ions", "Flag", "5"},        {"Opt\nions", "Flag", "5"},
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(WritePrivateProfileStringA(r.section, r.key, r.value, path_)) << r.key << r.value;
    // None of the refused writes touched the file.
    EXPECT_EQ(ReadRaw(path_), before);
    auto entries = FolderEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Zelvorin.ini", "folder.ini", "plain"}));
}

TEST_F(PrivateProfileTest, ReadOnlyFolderKeepsTheOldFile) {
    // The superuser can write in a read-only folder, so the failure below could not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
    WriteRaw(path_, "[Options]\nFlag=5\n");
    // The file itself stays writable; the write still fails because replacing the file needs the
    // folder to be writable.
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("Options", "Flag", "6", path_));
    ::chmod(dir_.c_str(), 0755);
    EXPECT_EQ(ReadRaw(path_), "[Options]\nFlag=5\n");
}

TEST_F(PrivateProfileTest, FullDiskKeepsTheOldFile) {
    // A file-size limit makes every write past 64 bytes fail, as a full disk would. It is set
    // in a child process so that nothing else of the test run is limited.
    const std::string before = "[Options]\nFlag=16389\nSelectIndex=0\nSelectStart=0\nLogIndex=0\n";
    WriteRaw(path_, before);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // _exit ends the child without running the test framework's exit handlers, and its status
        // carries the result.
        const bool ok = WritePrivateProfileStringA("Options", "AutoTime", "36527.0833333333", path_);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's write must have returned false, and neither the old file nor any leftover file
    // may change.
    EXPECT_EQ(WEXITSTATUS(status), 1);  // the failure is reported
    EXPECT_EQ(ReadRaw(path_), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Zelvorin.ini"});
}

TEST_F(PrivateProfileTest, ReplacedFileKeepsItsPermissionsAndLinks) {
    WriteRaw(path_, "[Options]\nFlag=5\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    // Permissions set by the user must carry over to the file that replaces this one.
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Flag", "6", path_));
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const std::string link = dir_ + "/link.ini";
    fs::create_symlink(path_, link);
    // A write through a symlink updates the target and leaves the link itself as a link.
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Flag", "7", link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadRaw(path_), "[Options]\nFlag=7\n");
}

}  // namespace
}  // namespace zelvorin::platform
