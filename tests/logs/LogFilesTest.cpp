/*
 * These tests save and load the error and relocation logs in the program folder. Each file starts
 * with a 4-byte little-endian count, followed by fixed records: 64 bytes per error entry and 13
 * bytes per relocation entry. In memory, ErrorLog and RelocationLog hold a Count and an Entries
 * vector. Appending writes at index Count, and clearing resets only the count. A save writes only
 * the first Count entries and replaces the file as a whole. A load believes the stored count only
 * as far as the file holds whole records.
 */
#include "logs/LogFiles.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/AppPaths.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

namespace zelvorin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A missing file leaves the stream failed, so the two iterators compare equal and the result is
// empty.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The vector grows when it is too short, and the low byte is written first: 0x01020304 with width
// 4 gives 04 03 02 01. Bytes above the width are dropped.
void PutLe(Bytes& bytes, std::size_t offset, std::uint64_t value, int width) {
    if (bytes.size() < offset + width) bytes.resize(offset + width);
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// at() throws when the offset runs past the file, so a short file fails the test rather than
// reading past the end.
std::uint64_t GetLe(const Bytes& bytes, std::size_t offset, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint64_t(bytes.at(offset + i)) << (8 * i);
    return v;
}

// There is no range check, which is why callers assert the file size before reading text fields.
std::string TextAt(const Bytes& bytes, std::size_t offset, std::size_t width) {
    return std::string(bytes.begin() + offset, bytes.begin() + offset + width);
}

// The whole fixed array is compared, so the padding blanks are part of the result.
template <std::size_t N>
std::string Text(const std::array<char, N>& field) {
    return std::string(field.begin(), field.end());
}

// Each test works in a fresh program folder with empty logs, and puts the program-wide state back.
class LogFilesTest : public ::testing::Test {
protected:
    // All three paths are saved and put back in TearDown, so tests outside this fixture keep the
    // paths they had.
    void SetUp() override {
        savedAppPath_ = AppPath;
        savedSettingsPath_ = SettingsPath;
        savedHelpPath_ = HelpPath;
        folder_ = scratch_.Path();
        SetAppPath(folder_);
        // The logs are emptied so that counts and entries left by other tests cannot show up in
        // these files.
        ErrorLog = {};
        RelocationLog = {};
    }
    void TearDown() override {
        ErrorLog = {};
        RelocationLog = {};
        AppPath = savedAppPath_;
        SettingsPath = savedSettingsPath_;
        HelpPath = savedHelpPath_;
    }

    std::string ErrorFile() const { return folder_ + "/ERRORNT.LOG"; }
    std::string RelocationFile() const { return folder_ + "/ZELVAN.LOG"; }

    testsupport::TestFolder scratch_;
    std::string folder_;

private:
    std::string savedAppPath_, savedSettingsPath_, savedHelpPath_;
};

TEST_F(LogFilesTest, FilesLiveInTheProgramFolder) {
    EXPECT_EQ(ErrorLogPath(), ErrorFile());
    EXPECT_EQ(RelocationLogPath(), RelocationFile());
}

// An empty log is just a count of zero, with no records behind it.
TEST_F(LogFilesTest, EmptyLogsSaveAsFourZeroBytesAndLoadEmpty) {
    SaveErrorLog();
    SaveRelocationLog();
    EXPECT_EQ(ReadBytes(ErrorFile()), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(ReadBytes(RelocationFile()), (Bytes{0, 0, 0, 0}));

    LoadErrorLog();
    LoadRelocationLog();
    EXPECT_EQ(ErrorLog.Count, 0);
    EXPECT_EQ(RelocationLog.Count, 0);
}

// Error record layout: int16 logical drive at 0, int16 physical drive at 2, a 12-character type at
// 4, int32 cluster at 16, the low 32 bits of the sector at 20, and a 40-character description at
// 24, 64 bytes in all.
TEST_F(LogFilesTest, ErrorEntriesAreWrittenByteForByteAndLoadBack) {
    AppendErrorEntry(0, 1, "Read error", 1234, 0x1'2345'6789LL, "CRC error");
    AppendErrorEntry(1, 2, "Verify Error", 0, 63, "Boot sector error");
    AppendErrorEntry(-1, 0x7FFF, "", -5, 0xFFFF'FFFFLL, "");
    SaveErrorLog();

    const Bytes file = ReadBytes(ErrorFile());
    ASSERT_EQ(file.size(), 4u + 3u * 64u);
    EXPECT_EQ(GetLe(file, 0, 4), 3u);
    // Entry 0 at offset 4.
    EXPECT_EQ(GetLe(file, 4 + 0, 2), 0u);
    EXPECT_EQ(GetLe(file, 4 + 2, 2), 1u);
    EXPECT_EQ(TextAt(file, 4 + 4, 12), "Read error  ");
    EXPECT_EQ(GetLe(file, 4 + 16, 4), 1234u);
    EXPECT_EQ(GetLe(file, 4 + 20, 4), 0x23456789u) << "only the low 32 bits of the sector are kept";
    EXPECT_EQ(TextAt(file, 4 + 24, 40), "CRC error" + std::string(31, ' '));
    // Entry 1 at offset 68: "Verify Error" fills its field exactly.
    EXPECT_EQ(GetLe(file, 68 + 0, 2), 1u);
    EXPECT_EQ(GetLe(file, 68 + 2, 2), 2u);
    EXPECT_EQ(TextAt(file, 68 + 4, 12), "Verify Error");
    EXPECT_EQ(GetLe(file, 68 + 20, 4), 63u);
    // Entry 2 at offset 132: signed fields in two's complement, empty texts all blanks.
    EXPECT_EQ(GetLe(file, 132 + 0, 2), 0xFFFFu);
    EXPECT_EQ(GetLe(file, 132 + 2, 2), 0x7FFFu);
    EXPECT_EQ(TextAt(file, 132 + 4, 12), std::string(12, ' '));
    // -5 stored as 32-bit two's complement is 0xFFFFFFFB.
    EXPECT_EQ(GetLe(file, 132 + 16, 4), 0xFFFFFFFBu);
    EXPECT_EQ(TextAt(file, 132 + 24, 40), std::string(40, ' '));

    // The log is emptied so that everything checked after loading comes from the file.
    ErrorLog = {};
    LoadErrorLog();
    ASSERT_EQ(ErrorLog.Count, 3);
    ASSERT_EQ(ErrorLog.Entries.size(), 3u);
    const ErrorLogEntry& e0 = ErrorLog.Entries[0];
    EXPECT_EQ(e0.LogicalDrive, 0);
    EXPECT_EQ(e0.PhysicalDrive, 1);
    EXPECT_EQ(Text(e0.ErrorType), "Read error  ");
    EXPECT_EQ(e0.Cluster, 1234);
    EXPECT_EQ(e0.Lba, 0x23456789);
    EXPECT_EQ(Text(e0.Description), "CRC error" + std::string(31, ' '));
    EXPECT_EQ(Text(ErrorLog.Entries[1].ErrorType), "Verify Error");
    const ErrorLogEntry& e2 = ErrorLog.Entries[2];
    EXPECT_EQ(e2.LogicalDrive, -1);
    EXPECT_EQ(e2.Cluster, -5);
    EXPECT_EQ(e2.Lba, 0xFFFFFFFFLL) << "a sector number above 2^31 comes back unsigned";
}

// The type is cut or padded to 12 characters and the description to 40. "Summary of region" has 17
// characters and becomes "Summary of r"; a 40-character description is kept whole.
TEST_F(LogFilesTest, TextsAreCutOrPaddedToTheirWidths) {
    struct Case {
        std::string type, description, storedType, storedDescription;
    };
    const std::string longDescription = "Sector not found while reading the data area";  // 44 characters
    const std::vector<Case> cases = {
        {"Read error", "Data area", "Read error  ", "Data area" + std::string(31, ' ')},
        {"Summary of region", longDescription, "Summary of r", longDescription.substr(0, 40)},
        {"First Track", std::string(40, 'x'), "First Track ", std::string(40, 'x')},
        {"", "", std::string(12, ' '), std::string(40, ' ')},
    };
    for (const Case& c : cases) AppendErrorEntry(0, 1, c.type, 0, 0, c.description);
    SaveErrorLog();
    const Bytes file = ReadBytes(ErrorFile());
    ASSERT_EQ(file.size(), 4 + cases.size() * 64);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].type);
        // The padding is already in the in-memory entry after appending, not only in the saved
        // file.
        EXPECT_EQ(Text(ErrorLog.Entries[i].ErrorType), cases[i].storedType);
        EXPECT_EQ(Text(ErrorLog.Entries[i].Description), cases[i].storedDescription);
        EXPECT_EQ(TextAt(file, 4 + 64 * i + 4, 12), cases[i].storedType);
        EXPECT_EQ(TextAt(file, 4 + 64 * i + 24, 40), cases[i].storedDescription);
    }
    ErrorLog = {};
    LoadErrorLog();
    ASSERT_EQ(ErrorLog.Count, static_cast<int>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(Text(ErrorLog.Entries[i].ErrorType), cases[i].storedType) << "padding comes back";
        EXPECT_EQ(Text(ErrorLog.Entries[i].Description), cases[i].storedDescription);
    }
}

// Relocation record layout: int16 logical drive, int16 physical drive, int32 bad cluster, int32
// new cluster and a one-byte mark, 13 bytes in all.
TEST_F(LogFilesTest, RelocationEntriesAreWrittenByteForByteAndLoadBack) {
    AppendRelocationEntry(0, 2, 100);
    AppendRelocationEntry(1, 2, 0x01020304);
    AppendRelocationEntry(2, 3, 7);
    // Appending leaves the new cluster and the mark at zero until they are filled in later.
    EXPECT_EQ(RelocationLog.Entries[0].NewCluster, 0);
    EXPECT_EQ(RelocationLog.Entries[0].Mark, 0);
    // The relocation completes an entry later; that must reach the file too.
    RelocationLog.Entries[1].NewCluster = 0x0A0B0C0D;
    RelocationLog.Entries[1].Mark = 1;
    SaveRelocationLog();

    const Bytes file = ReadBytes(RelocationFile());
    ASSERT_EQ(file.size(), 4u + 3u * 13u);
    EXPECT_EQ(GetLe(file, 0, 4), 3u);
    const Bytes entry1(file.begin() + 4 + 13, file.begin() + 4 + 26);
    EXPECT_EQ(entry1, (Bytes{1, 0, 2, 0, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 1}));
    EXPECT_EQ(GetLe(file, 4, 2), 0u);
    EXPECT_EQ(GetLe(file, 4 + 4, 4), 100u);
    EXPECT_EQ(GetLe(file, 4 + 8, 4), 0u);
    EXPECT_EQ(file[4 + 12], 0);
    EXPECT_EQ(GetLe(file, 4 + 26, 2), 2u);
    EXPECT_EQ(GetLe(file, 4 + 26 + 2, 2), 3u);
    EXPECT_EQ(GetLe(file, 4 + 26 + 4, 4), 7u);

    RelocationLog = {};
    LoadRelocationLog();
    ASSERT_EQ(RelocationLog.Count, 3);
    const RelocationEntry& r1 = RelocationLog.Entries[1];
    EXPECT_EQ(r1.LogicalDrive, 1);
    EXPECT_EQ(r1.PhysicalDrive, 2);
    EXPECT_EQ(r1.BadCluster, 0x01020304);
    EXPECT_EQ(r1.NewCluster, 0x0A0B0C0D);
    EXPECT_EQ(r1.Mark, 1);
    EXPECT_EQ(RelocationLog.Entries[2].BadCluster, 7);
}

// Clearing sets Count to 0 and keeps the entries. Appending overwrites the entry at Count and
// pushes a new one only when Count has reached the vector's size.
TEST_F(LogFilesTest, ClearingKeepsEntriesAndAppendingOverwritesFromTheCount) {
    AppendErrorEntry(0, 1, "Read error", 1, 1, "first");
    AppendErrorEntry(0, 1, "Read error", 2, 2, "second");
    AppendErrorEntry(0, 1, "Read error", 3, 3, "third");
    AppendRelocationEntry(0, 2, 10);
    AppendRelocationEntry(0, 2, 11);

    ClearErrorLog();
    ClearRelocationLog();
    EXPECT_EQ(ErrorLog.Count, 0);
    EXPECT_EQ(RelocationLog.Count, 0);
    EXPECT_EQ(ErrorLog.Entries.size(), 3u) << "clearing only resets the count";

    AppendErrorEntry(1, 2, "Summary", 0, 9, "new");
    AppendRelocationEntry(1, 3, 20);
    ASSERT_EQ(ErrorLog.Count, 1);
    // Every field of entry 0 is replaced: the cluster is now 0, not the 1 that "first" had.
    EXPECT_EQ(ErrorLog.Entries[0].Cluster, 0);
    EXPECT_EQ(ErrorLog.Entries[0].Lba, 9);
    EXPECT_EQ(Text(ErrorLog.Entries[0].ErrorType), "Summary     ");
    ASSERT_EQ(ErrorLog.Entries.size(), 3u);
    EXPECT_EQ(ErrorLog.Entries[1].Cluster, 2) << "entries past the count are left alone";
    EXPECT_EQ(ErrorLog.Entries[2].Cluster, 3);
    ASSERT_EQ(RelocationLog.Count, 1);
    EXPECT_EQ(RelocationLog.Entries[0].BadCluster, 20);

    // Only the valid entries are saved.
    SaveErrorLog();
    SaveRelocationLog();
    const Bytes errors = ReadBytes(ErrorFile());
    ASSERT_EQ(errors.size(), 4u + 64u);
    EXPECT_EQ(GetLe(errors, 0, 4), 1u);
    EXPECT_EQ(TextAt(errors, 4 + 24, 3), "new");
    const Bytes relocations = ReadBytes(RelocationFile());
    ASSERT_EQ(relocations.size(), 4u + 13u);
    EXPECT_EQ(GetLe(relocations, 4 + 4, 4), 20u);

    // Appending past the old entries grows the list again.
    AppendErrorEntry(0, 1, "Read error", 5, 5, "x");
    AppendErrorEntry(0, 1, "Read error", 6, 6, "x");
    AppendErrorEntry(0, 1, "Read error", 7, 7, "x");
    EXPECT_EQ(ErrorLog.Count, 4);
    ASSERT_EQ(ErrorLog.Entries.size(), 4u);
    EXPECT_EQ(ErrorLog.Entries[3].Cluster, 7);
}

TEST_F(LogFilesTest, SavingReplacesTheFileAndFailureIsSilent) {
    for (int i = 0; i < 3; ++i) AppendErrorEntry(0, 1, "Read error", i, i, "x");
    SaveErrorLog();
    // 196 bytes is 4 + 3 × 64.
    ASSERT_EQ(ReadBytes(ErrorFile()).size(), 196u);
    ClearErrorLog();
    AppendErrorEntry(0, 1, "Read error", 42, 42, "y");
    SaveErrorLog();
    const Bytes file = ReadBytes(ErrorFile());
    // 68 bytes is 4 + 64, one record.
    ASSERT_EQ(file.size(), 68u) << "the file is replaced, never appended to";
    EXPECT_EQ(GetLe(file, 4 + 16, 4), 42u);

    // A program folder that does not exist: nothing is written, nothing is reported, the list stays.
    SetAppPath(folder_ + "/missing");
    SaveErrorLog();
    SaveRelocationLog();
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/missing"));
    EXPECT_EQ(ErrorLog.Count, 1);
    EXPECT_EQ(ErrorLog.Entries[0].Cluster, 42);
}

// A save that cannot be finished (here: the file-size limit stops the write part-way, as a full
// disk would) leaves the last complete log as it was and no half-written file beside it; the
// same holds for a run killed while it saves, since the log is replaced by a rename.
TEST_F(LogFilesTest, ASaveCutShortKeepsTheLastCompleteLog) {
    for (int i = 0; i < 3; ++i) AppendErrorEntry(0, 1, "Read error", i, i, "before");
    for (int i = 0; i < 8; ++i) AppendRelocationEntry(0, 2, i);
    SaveErrorLog();
    SaveRelocationLog();
    const Bytes errorsBefore = ReadBytes(ErrorFile()), relocationsBefore = ReadBytes(RelocationFile());
    ASSERT_EQ(errorsBefore.size(), 196u);
    ASSERT_EQ(relocationsBefore.size(), 4u + 8 * 13);

    for (int i = 0; i < 5; ++i) AppendErrorEntry(1, 1, "Read error", 100 + i, i, "after");
    for (int i = 0; i < 8; ++i) AppendRelocationEntry(1, 2, 100 + i);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SaveErrorLog();
    SaveRelocationLog();
    // The limit and the handler are restored before any check, so the writes that follow are not
    // cut off.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(ReadBytes(ErrorFile()), errorsBefore);
    EXPECT_EQ(ReadBytes(RelocationFile()), relocationsBefore);
    // Only the two log names may be in the folder, so no partly written file is left behind by the
    // failed saves.
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_TRUE(entry.path().filename() == "ERRORNT.LOG" || entry.path().filename() == "ZELVAN.LOG")
            << entry.path();
    // With room again the save goes through whole.
    SaveErrorLog();
    EXPECT_EQ(ReadBytes(ErrorFile()).size(), 4u + 8 * 64);
}

// When the list already holds an entry, loading keeps it and ignores the two saved entries, for
// both logs.
TEST_F(LogFilesTest, LoadingLeavesAListThatHoldsEntriesAlone) {
    AppendErrorEntry(0, 1, "Read error", 1, 1, "saved");
    AppendErrorEntry(0, 1, "Read error", 2, 2, "saved");
    AppendRelocationEntry(0, 2, 1);
    AppendRelocationEntry(0, 2, 2);
    SaveErrorLog();
    SaveRelocationLog();

    ErrorLog = {};
    RelocationLog = {};
    AppendErrorEntry(3, 4, "Summary", 9, 9, "in memory");
    AppendRelocationEntry(3, 4, 99);
    LoadErrorLog();
    LoadRelocationLog();
    ASSERT_EQ(ErrorLog.Count, 1);
    EXPECT_EQ(ErrorLog.Entries.size(), 1u);
    EXPECT_EQ(ErrorLog.Entries[0].Cluster, 9);
    ASSERT_EQ(RelocationLog.Count, 1);
    EXPECT_EQ(RelocationLog.Entries[0].BadCluster, 99);
}

TEST_F(LogFilesTest, MissingOrTruncatedHeaderLoadsEmpty) {
    LoadErrorLog();
    LoadRelocationLog();
    EXPECT_EQ(ErrorLog.Count, 0);
    EXPECT_EQ(RelocationLog.Count, 0);

    // Two bytes are too few for the 4-byte count, and an empty file has no count at all; both load
    // as empty.
    WriteBytes(ErrorFile(), {3, 0});
    WriteBytes(RelocationFile(), {});
    LoadErrorLog();
    LoadRelocationLog();
    EXPECT_EQ(ErrorLog.Count, 0);
    EXPECT_EQ(RelocationLog.Count, 0);
}

// A damaged count is believed only as far as the file's size backs it with whole entries.
TEST_F(LogFilesTest, DamagedCountsNeverReachPastTheFile) {
    struct Case {
        const char* name;
        std::int64_t storedCount;
        int entriesInFile;
        int extraBytes;  // a partial entry after the whole ones
        int expectedCount;
    };
    const std::vector<Case> cases = {
        {"negative", -1, 2, 0, 0},
        {"most negative", INT32_MIN, 2, 0, 0},
        {"huge", INT32_MAX, 2, 0, 2},
        {"larger than the file holds", 5, 3, 0, 3},
        {"partial last entry", 4, 3, 10, 3},
        {"count but no entries", 1, 0, 0, 0},
        {"fewer than the file holds", 2, 3, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Error log: entry i has cluster 100 + i.
        Bytes errors(4);
        // The cast stores the count as its two's-complement bytes: -1 becomes FF FF FF FF, and
        // INT32_MIN becomes 00 00 00 80.
        PutLe(errors, 0, static_cast<std::uint32_t>(c.storedCount), 4);
        for (int i = 0; i < c.entriesInFile; ++i) {
            // The text fields are filled with blanks. Cluster 100 + i and sector 2000 + i let the
            // test check which record landed in which slot.
            Bytes record(64, ' ');
            PutLe(record, 0, 0, 2);
            PutLe(record, 2, 1, 2);
            PutLe(record, 16, 100 + i, 4);
            PutLe(record, 20, 2000 + i, 4);
            errors.insert(errors.end(), record.begin(), record.end());
        }
        // Ten 0x5A bytes are shorter than either record size, so they can never count as an entry.
        errors.insert(errors.end(), c.extraBytes, 0x5A);
        WriteBytes(ErrorFile(), errors);

        Bytes relocations(4);
        PutLe(relocations, 0, static_cast<std::uint32_t>(c.storedCount), 4);
        for (int i = 0; i < c.entriesInFile; ++i) {
            // In the relocation record, only the bad cluster at offset 4 is set, to 500 + i; all
            // other bytes are zero.
            Bytes record(13, 0);
            PutLe(record, 4, 500 + i, 4);
            relocations.insert(relocations.end(), record.begin(), record.end());
        }
        relocations.insert(relocations.end(), c.extraBytes, 0x5A);
        WriteBytes(RelocationFile(), relocations);

        ErrorLog = {};
        RelocationLog = {};
        LoadErrorLog();
        LoadRelocationLog();
        ASSERT_EQ(ErrorLog.Count, c.expectedCount);
        ASSERT_EQ(RelocationLog.Count, c.expectedCount);
        // The vector is sized by what is loaded, not by the stored count, so a count of INT32_MAX
        // still yields at most the records the file holds.
        ASSERT_GE(ErrorLog.Entries.size(), static_cast<std::size_t>(c.expectedCount));
        EXPECT_LE(ErrorLog.Entries.size(), static_cast<std::size_t>(c.entriesInFile));
        EXPECT_LE(RelocationLog.Entries.size(), static_cast<std::size_t>(c.entriesInFile));
        for (int i = 0; i < c.expectedCount; ++i) {
            EXPECT_EQ(ErrorLog.Entries[i].Cluster, 100 + i);
            EXPECT_EQ(ErrorLog.Entries[i].Lba, 2000 + i);
            EXPECT_EQ(RelocationLog.Entries[i].BadCluster, 500 + i);
        }
    }
}

}  // namespace
}  // namespace zelvorin
