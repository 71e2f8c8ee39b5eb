// The test-disk builder, judged by tools we did not write: the partition tables are read
// byte by byte, the FAT16 volumes by fsck.fat and mtools, the NTFS volume by ntfsfix,
// ntfsls, ntfsinfo and ntfscat.
#include "formats/Le.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zelvorin::testsupport {
namespace {

namespace fs = std::filesystem;

// The builder's default geometry, as the layout checks below confirm: 16 heads of 63 sectors, so
// one cylinder is 16 x 63 = 1008 sectors, or 516,096 bytes.
constexpr uint32_t kHeads = 16;
constexpr uint32_t kSectors = 63;
constexpr uint32_t kCylinder = kHeads * kSectors;

// A FAT16 primary, then a FAT16 (type 4) and an NTFS logical drive.
const char* const kDescription = R"({
  "cylinders": 40,
  "partitions": [
    {"fs": "fat16", "cylinders": 12, "label": "DRIVE C", "serial": "1E5C-0A01",
     "items": [
       {"path": "CONFIG.SYS", "content": "FILES=40\r\n", "date": "1997-11-20 09:15:37", "attributes": "RHSA"},
       {"path": "readme.txt", "content": "lower case 8.3\r\n", "date": "1998-01-02 03:04:06"},
       {"path": "My Documents", "folder": true, "date": "1998-01-05 10:00:00"},
       {"path": "My Documents/Annual Report 1998.doc", "size": 20000, "date": "1998-03-14 10:22:36", "attributes": "RA"},
       {"path": "My Documents/Annual Report 1999.doc", "content": "second report", "date": "1999-02-11 16:40:00"},
       {"path": "Deep/Level Two/Level Three/leaf file.txt", "content": "deep", "date": "1998-07-07 07:07:08", "attributes": "H"}
     ]},
    {"fs": "fat16", "type": 4, "cylinders": 10, "serial": "2B7D11C4", "sectors_per_cluster": 1,
     "items": [
       {"path": "DATA.BIN", "size": 5000, "date": "1998-04-30 18:00:00"},
       {"path": "Mixed Case Folder/Notes.TXT", "content": "notes", "date": "1998-05-01 12:00:00"}
     ]},
    {"fs": "ntfs", "cylinders": 16, "label": "NTDATA", "serial": "6A1F20C81F2A3B4C",
     "items": [
       {"path": "Users/Administrator/Annual Report 1998.doc", "size": 3145728, "date": "1998-03-14 10:22:36"},
       {"path": "Users/Administrator/notes.txt", "content": "Call the bank.\r\n", "date": "1998-06-02 11:00:00"},
       {"path": "Users/Administrator/Long name only.txt", "content": "no 8.3 name", "dos": false},
       {"path": "Users/Administrator/Budget Plan.xls", "content": "budget", "dos": "BUDGET.XLS"},
       {"path": "Journal/Entry {n} of the journal.log", "count": 40, "content": "entry {n}\r\n"},
       {"path": "BOOT.INI", "content": "[boot loader]\r\n", "attributes": "RHSA"}
     ]}
  ]
})";

// Little-endian reads at a byte offset of a sector buffer; the offset must leave room for the
// whole value in s, since RecordAt gets the raw pointer s.data().
uint32_t U32(const std::vector<uint8_t>& s, size_t offset) { return RecordAt<Le32>(s.data(), offset).get(); }
uint16_t U16(const std::vector<uint8_t>& s, size_t offset) { return RecordAt<Le16>(s.data(), offset).get(); }

// Splits on '\n' only: a final newline adds no empty line, and a '\r' before it stays at the end
// of the line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line of a listing that ends with name; empty when there is none.
std::string LineEndingWith(const std::string& listing, const std::string& name) {
    // Returns the first matching line, so when two lines end in the same name only the upper one
    // is ever found; an empty name matches the first line.
    for (const auto& line : Lines(listing))
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) return line;
    return {};
}

// Appends each absent tool to missing, comma separated (mcopy and mmd absent give "mcopy, mmd"),
// so callers pass an empty string and get true only when every name was found.
bool HasTools(std::initializer_list<const char*> names, std::string& missing) {
    for (const char* name : names)
        if (FindTool(name).empty()) missing += std::string(missing.empty() ? "" : ", ") + name;
    return missing.empty();
}

// MTOOLS_SKIP_CHECK=1 makes mtools skip its consistency checks on the image; TZ=UTC0 fixes the
// time zone so listed times do not depend on the machine's zone.
const std::vector<std::string> kMtoolsEnv = {"MTOOLS_SKIP_CHECK=1", "TZ=UTC0"};

// Builds the described disk once for the whole suite and shares the image and layout through
// static members; each test extracts partitions into its own here_ folder, so no test writes into
// the shared one.
class TestDiskBuilderTest : public ::testing::Test {
protected:
    // The build runs even on a machine without the tools; its result is judged only in SetUp,
    // after the tool checks, so a missing tool is reported as such rather than as a failed build.
    // The layout is read only after BuildDisk has written it.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TestFolder>();
        image_ = *folder_ / "dos.img";
        buildResult_ = BuildDisk(kDescription, image_, *folder_ / "dos.layout");
        layout_ = ReadLayout(*folder_ / "dos.layout");
    }
    // Destroying the TestFolder removes the image and layout with it, unless
    // ZELVORIN_KEEP_TEST_FILES is set.
    static void TearDownTestSuite() { folder_.reset(); }

    // Runs before every test: tool checks first, then the build result and layout, so each test
    // starts from a disk that was built and has exactly the three described partitions.
    void SetUp() override {
        if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill or mkntfs is missing: " << NtfsFillProgram();
        std::string missing;
        if (!HasTools({"python3", "mkfs.fat", "mcopy", "mmd", "mattrib"}, missing))
            ZELVORIN_MISSING_TOOL() << "missing: " << missing;
        ASSERT_TRUE(buildResult_.ok) << buildResult_.output;
        ASSERT_TRUE(layout_.has_value());
        ASSERT_EQ(layout_->partitions.size(), 3u);
    }

    // The partition's sectors in a file of their own.
    fs::path Extract(size_t index, const std::string& name) {
        // at() throws on an index past the layout's partitions; EXPECT rather than ASSERT because
        // ASSERT cannot be used in a function that returns a value.
        const auto& p = layout_->partitions.at(index);
        fs::path out = here_ / name;
        EXPECT_TRUE(ExtractSectors(image_, p.bootSector, p.totalSectors, out));
        return out;
    }

    // Owns the folder of the shared image and layout; its reset in TearDownTestSuite removes both.
    static std::unique_ptr<TestFolder> folder_;
    static fs::path image_;
    static ToolResult buildResult_;
    static std::optional<DiskLayout> layout_;
    // A fresh folder for each test under the system temporary folder, removed when that test's
    // fixture object is destroyed.
    TestFolder here_;
};

// Static members need one definition outside the class; they stay empty until SetUpTestSuite fills
// them.
std::unique_ptr<TestFolder> TestDiskBuilderTest::folder_;
fs::path TestDiskBuilderTest::image_;
ToolResult TestDiskBuilderTest::buildResult_;
std::optional<DiskLayout> TestDiskBuilderTest::layout_;

TEST_F(TestDiskBuilderTest, MbrAndExtendedChainFollowTheDosLayout) {
    // Sector 0 is the MBR: its 16-byte partition entries start at offset 446, and bytes 510 and
    // 511 hold the 0x55 0xAA signature.
    const auto mbr = ReadSectors(image_, 0, 1);
    ASSERT_EQ(mbr.size(), 512u);
    // 40 cylinders x 1008 sectors x 512 bytes = 20,643,840 bytes.
    EXPECT_EQ(fs::file_size(image_), 40ull * kCylinder * 512);
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xAA);

    // Entry 1: the primary at the second track, ending on a cylinder boundary.
    EXPECT_EQ(mbr[446], 0x80);
    // Byte 450 is entry 1's type; the description gives the first partition no type, and 6 is what
    // the builder writes.
    EXPECT_EQ(mbr[450], 6);
    EXPECT_EQ(mbr[447], 1);  // start CHS: head 1, sector 1, cylinder 0
    EXPECT_EQ(mbr[448], 1);
    EXPECT_EQ(mbr[449], 0);
    // End CHS: head 15, and sector 63 in the low six bits of byte 452, whose top two bits carry
    // cylinder bits 8 and 9 (zero here).
    EXPECT_EQ(mbr[451], kHeads - 1);
    EXPECT_EQ(mbr[452] & 0x3F, kSectors);
    EXPECT_EQ(mbr[453], 11);  // last cylinder of 12
    // Offsets 454 and 458 hold the start sector and the sector count; skipping the first track
    // leaves 12 x 1008 - 63 = 12033 sectors.
    const uint32_t t1 = U32(mbr, 458);
    EXPECT_EQ(U32(mbr, 454), kSectors);
    EXPECT_EQ(t1, 12 * kCylinder - kSectors);

    // Entry 2: the extended partition right after it, covering both logical drives.
    EXPECT_EQ(mbr[466], 5);
    // The extended partition starts at 63 + 12033 = 12096, the first sector of cylinder 12, and
    // its 26 cylinders are the logical drives' 10 + 16.
    const uint32_t extStart = U32(mbr, 470);
    EXPECT_EQ(extStart, kSectors + t1);
    EXPECT_EQ(U32(mbr, 474), 26 * kCylinder);
    EXPECT_EQ(mbr[463], 0);  // start CHS: head 0, sector 1, cylinder 12
    EXPECT_EQ(mbr[464], 1);
    EXPECT_EQ(mbr[465], 12);
    EXPECT_EQ(mbr[467], kHeads - 1);  // end CHS: the last cylinder of 38
    EXPECT_EQ(mbr[468], kSectors);
    EXPECT_EQ(mbr[469], 37);

    // Walk the chain the way the backup program does: P = P + Tk + S until byte 466 is 0.
    std::vector<uint32_t> types, counts, ebrs;
    // Starts at the first EBR, sector 12096; with drives of 10 and 16 cylinders the chain visits
    // 12096 and 22176 and stops at the second. The cap of 8 steps only ends a chain that never
    // reaches a zero link.
    uint64_t p = kSectors + t1;
    for (int step = 0; step < 8; ++step) {
        const auto ebr = ReadSectors(image_, p, 1);
        ASSERT_EQ(ebr.size(), 512u);
        EXPECT_EQ(ebr[510], 0x55);
        EXPECT_EQ(ebr[511], 0xAA);
        const uint32_t tk = U32(ebr, 458);
        EXPECT_EQ(U32(ebr, 454), kSectors) << "logical drive starts S sectors after its EBR";
        EXPECT_EQ(ebr[451], kHeads - 1);
        EXPECT_EQ(ebr[452] & 0x3F, kSectors);
        // First logical drive: 12096 + 63 + 10017 = 22176 = 22 x 1008.
        EXPECT_EQ((p + kSectors + tk) % kCylinder, 0u) << "ends on a cylinder boundary";
        ebrs.push_back(static_cast<uint32_t>(p));
        types.push_back(ebr[450]);
        counts.push_back(tk);
        // The next EBR follows straight after this drive; the break comes before p moves, so p is
        // the last EBR when the loop ends.
        const uint64_t next = p + tk + kSectors;
        if (ebr[466] == 0) break;
        EXPECT_EQ(ebr[466], 5);
        // The first link is 22176 - 12096 = 10080, relative to the extended start, while the
        // drive's own start at 454 is relative to its EBR.
        EXPECT_EQ(U32(ebr, 470), next - extStart) << "link is relative to the extended partition";
        p = next;
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{4, 7}));
    // 10 x 1008 - 63 = 10017 and 16 x 1008 - 63 = 16065: each logical drive loses its EBR's track.
    EXPECT_EQ(counts, (std::vector<uint32_t>{10 * kCylinder - kSectors, 16 * kCylinder - kSectors}));
    // 22176 + 16065 + 63 = 38304 = 12096 + 26208, the end of the extended partition.
    EXPECT_EQ(p + counts.back() + kSectors, uint64_t{extStart} + U32(mbr, 474)) << "chain fills the extended partition";

    // The layout file says the same.
    EXPECT_EQ(layout_->heads, kHeads);
    EXPECT_EQ(layout_->sectorsPerTrack, kSectors);
    EXPECT_EQ(layout_->extendedStart, extStart);
    // The disk serial is the first partition's FAT serial "1E5C-0A01" read as one 32-bit value.
    EXPECT_EQ(layout_->diskSerial, 0x1E5C0A01u);
    const auto& laid = layout_->partitions;
    // tableSector is where the entry describing the partition lives: the MBR for the primary, the
    // EBR for each logical drive, whose boot sector is one track later.
    EXPECT_EQ(laid[0].tableSector, 0u);
    EXPECT_EQ(laid[0].bootSector, kSectors);
    EXPECT_EQ(laid[0].totalSectors, t1);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(laid[i].logical);
        EXPECT_EQ(laid[i].tableSector, ebrs[i - 1]);
        EXPECT_EQ(laid[i].bootSector, ebrs[i - 1] + kSectors);
        EXPECT_EQ(laid[i].totalSectors, counts[i - 1]);
        EXPECT_EQ(static_cast<uint32_t>(laid[i].type), types[i - 1]);
    }
    EXPECT_EQ(laid[2].fs, "ntfs");
    EXPECT_EQ(laid[2].serial, 0x6A1F20C81F2A3B4Cull);
    // serial32 is the low 32 bits of the 64-bit NTFS serial.
    EXPECT_EQ(laid[2].serial32, 0x1F2A3B4Cu);
}

TEST_F(TestDiskBuilderTest, FatPartitionsAreCleanAndHoldTheDescribedFiles) {
    std::string missing;
    if (!HasTools({"fsck.fat", "mdir", "mtype", "mattrib"}, missing)) ZELVORIN_MISSING_TOOL() << "missing: " << missing;
    // Both FAT16 partitions are extracted into this test's folder, checked read-only by fsck.fat
    // -n, and their boot-sector fields compared with the layout.
    for (size_t i : {0u, 1u}) {
        SCOPED_TRACE("partition " + std::to_string(i));
        const auto& described = layout_->partitions[i];
        const fs::path file = Extract(i, "fat" + std::to_string(i) + ".img");
        const ToolResult fsck = RunTool({"fsck.fat", "-n", file.string()});
        EXPECT_TRUE(fsck.ok) << fsck.output;

        const auto boot = ReadSectors(image_, described.bootSector, 1);
        // Boot sector offsets: 39 volume serial, 28 hidden sectors, 24 sectors per track, 26
        // heads.
        EXPECT_EQ(U32(boot, 39), described.serial);
        // Hidden sectors count from the disk's start: 63 for the primary, 12096 + 63 = 12159 for
        // the first logical drive.
        EXPECT_EQ(U32(boot, 28), described.bootSector) << "hidden sectors";
        EXPECT_EQ(U16(boot, 24), kSectors);
        EXPECT_EQ(U16(boot, 26), kHeads);
        // The 16-bit total at 19 is zero when the count needs the 32-bit field at 32; either way
        // it must be the whole partition.
        EXPECT_EQ(U16(boot, 19) ? U16(boot, 19) : U32(boot, 32), described.totalSectors);
        // Data clusters: the total less reserved sectors (14), the FATs (count at 16 times size at
        // 22) and the root directory (entries at 17 x 32 bytes / 512), divided by sectors per
        // cluster (13); a root of 512 entries takes 32 sectors.
        const uint32_t clusters =
            (described.totalSectors - U16(boot, 14) - boot[16] * U16(boot, 22) - U16(boot, 17) * 32 / 512) / boot[13];
        // FAT16 needs between 4085 and 65524 clusters; outside that range a reader takes the
        // volume for FAT12 or FAT32.
        EXPECT_GE(clusters, 4085u) << "a valid FAT16 cluster count";
        EXPECT_LE(clusters, 65524u);
    }

    // fat0.img was written by Extract above into this test's folder; mtools opens it as drive ::
    // through -i.
    const fs::path c = here_ / "fat0.img";
    const ToolResult dir = RunTool({"mdir", "-i", c.string(), "::/My Documents"}, kMtoolsEnv);
    ASSERT_TRUE(dir.ok) << dir.output;
    const std::string report = LineEndingWith(dir.output, "Annual Report 1998.doc");
    // The two reports share a prefix, so their short names get numeric tails: the 1998 report ~1,
    // the 1999 one ~2.
    EXPECT_NE(report.find("ANNUAL~1 DOC"), std::string::npos) << dir.output;
    // mdir shows the time to the minute only, so the seconds of 10:22:36 do not appear.
    EXPECT_NE(report.find("20000 1998-03-14  10:22"), std::string::npos) << dir.output;
    EXPECT_NE(LineEndingWith(dir.output, "Annual Report 1999.doc").find("ANNUAL~2 DOC"), std::string::npos);

    const ToolResult text = RunTool({"mtype", "-i", c.string(), "::/My Documents/Annual Report 1999.doc"}, kMtoolsEnv);
    EXPECT_EQ(text.output, "second report");
    const fs::path copy = here_ / "report.bin";
    const ToolResult out =
        RunTool({"mcopy", "-n", "-i", c.string(), "::/My Documents/Annual Report 1998.doc", copy.string()}, kMtoolsEnv);
    ASSERT_TRUE(out.ok) << out.output;
    // An item given only a size holds PatternContent of its path and size, so the copy is compared
    // with that.
    EXPECT_EQ(ReadWholeFile(copy), PatternContent("My Documents/Annual Report 1998.doc", 20000));
    EXPECT_EQ(RunTool({"mtype", "-i", c.string(), "::/Deep/Level Two/Level Three/leaf file.txt"}, kMtoolsEnv).output,
              "deep");

    // Attributes as mattrib shows them (flags before the name).
    const ToolResult attrs = RunTool({"mattrib", "-/", "-i", c.string(), "::/"}, kMtoolsEnv);
    ASSERT_TRUE(attrs.ok) << attrs.output;
    // Keeps the characters before "::/" on the file's line, minus spaces, sorted, so the flags
    // compare whatever the columns: the described "RA" comes out as "AR".
    auto flagsOf = [&](const std::string& path) {
        const std::string line = LineEndingWith(attrs.output, "::/" + path);
        std::string flags;
        for (char ch : line.substr(0, line.find("::/")))
            if (ch != ' ') flags += ch;
        std::sort(flags.begin(), flags.end());
        return flags;
    };
    EXPECT_EQ(flagsOf("My Documents/Annual Report 1998.doc"), "AR");
    EXPECT_EQ(flagsOf("My Documents/Annual Report 1999.doc"), "A");
    EXPECT_EQ(flagsOf("Deep/Level Two/Level Three/leaf file.txt"), "H");

    // The root entry of CONFIG.SYS, read directly: attributes, and the time at FAT's
    // two-second resolution (09:15:37 is kept as 09:15:36).
    const auto boot = ReadSectors(c, 0, 1);
    // Counted in sectors of the partition file, not the disk: reserved sectors plus every FAT
    // copy. Four sectors hold 64 entries of 32 bytes.
    const uint64_t rootSector = U16(boot, 14) + boot[16] * U16(boot, 22);
    const auto root = ReadSectors(c, rootSector, 4);
    bool found = false;
    for (size_t off = 0; off + 32 <= root.size(); off += 32) {
        // Short names are stored padded with spaces to 8 + 3 bytes, without the dot.
        if (std::string(root.begin() + off, root.begin() + off + 11) != "CONFIG  SYS") continue;
        found = true;
        // 0x27 = archive 0x20 | system 0x04 | hidden 0x02 | read-only 0x01, the described "RHSA".
        EXPECT_EQ(root[off + 11], 0x27);
        // The time packs hours << 11, minutes << 5 and seconds / 2: 37 / 2 = 18, which reads back
        // as 36.
        EXPECT_EQ(U16(root, off + 22), (9 << 11) | (15 << 5) | 18);
        // The date packs (year - 1980) << 9, month << 5 and day: 17, 11 and 20.
        EXPECT_EQ(U16(root, off + 24), ((1997 - 1980) << 9) | (11 << 5) | 20);
        // FILES=40 followed by CR LF is 10 bytes.
        EXPECT_EQ(U32(root, off + 28), 10u);
    }
    EXPECT_TRUE(found);

    const fs::path d = here_ / "fat1.img";
    const ToolResult dir2 = RunTool({"mdir", "-i", d.string(), "::/Mixed Case Folder"}, kMtoolsEnv);
    // The long name keeps its mixed case as described.
    EXPECT_NE(LineEndingWith(dir2.output, "Notes.TXT"), "") << dir2.output;
    // Byte 13 of the second partition's boot sector is its sectors per cluster.
    EXPECT_EQ(ReadSectors(image_, layout_->partitions[1].bootSector, 1)[13], 1) << "sectors per cluster as described";
}

TEST_F(TestDiskBuilderTest, NtfsPartitionIsCleanAndHasNtStyleNames) {
    std::string missing;
    if (!HasTools({"ntfsfix", "ntfsls", "ntfscat", "ntfsinfo"}, missing)) ZELVORIN_MISSING_TOOL() << "missing: " << missing;
    const auto& described = layout_->partitions[2];
    const fs::path n = Extract(2, "ntfs.img");
    // ntfsfix -n only reports without writing; both a zero exit and its success line are required.
    const ToolResult fix = RunTool({"ntfsfix", "-n", n.string()});
    EXPECT_TRUE(fix.ok) << fix.output;
    EXPECT_NE(fix.output.find("processed successfully"), std::string::npos) << fix.output;

    // The serial in the boot sector and in the backup boot sector.
    const auto boot = ReadSectors(n, 0, 1);
    // NTFS boot sector: offset 72 holds the 64-bit volume serial, offset 40 the volume's 64-bit
    // sector count.
    EXPECT_EQ(RecordAt<Le64>(boot.data(), 72).get(), described.serial);
    EXPECT_EQ(U32(boot, 28), described.bootSector) << "hidden sectors";
    EXPECT_EQ(U16(boot, 24), kSectors);
    EXPECT_EQ(U16(boot, 26), kHeads);
    const uint64_t volumeSectors = RecordAt<Le64>(boot.data(), 40).get();
    // The volume is shorter than its partition, and the sector just past it, at index
    // volumeSectors, must be a byte-for-byte copy of the boot sector.
    ASSERT_LT(volumeSectors, described.totalSectors);
    EXPECT_EQ(ReadSectors(n, volumeSectors, 1), boot);

    const ToolResult longNames = RunTool({"ntfsls", "-p", "/Users/Administrator", n.string()});
    // The -x listing shows DOS names where a file has one, as the expected list below shows.
    const ToolResult dosNames = RunTool({"ntfsls", "-x", "-p", "/Users/Administrator", n.string()});
    ASSERT_TRUE(longNames.ok) << longNames.output;
    ASSERT_TRUE(dosNames.ok) << dosNames.output;
    // Sorted, so the comparison does not depend on the listing's order.
    auto sorted = [](const std::string& listing) {
        auto lines = Lines(listing);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sorted(longNames.output),
              (std::vector<std::string>{".", "..", "Annual Report 1998.doc", "Budget Plan.xls", "Long name only.txt",
                                        "notes.txt"}));
    // The long-name-only file has no DOS name; an 8.3 name is one name in both name spaces.
    EXPECT_EQ(sorted(dosNames.output),
              (std::vector<std::string>{".", "..", "ANNUAL~1.DOC", "BUDGET.XLS", "notes.txt"}));

    // A file with a generated short name carries two file-name entries, one in the Win32 name
    // space and one in the DOS one.
    const ToolResult report = RunTool({"ntfsinfo", "-F", "/Users/Administrator/Annual Report 1998.doc", n.string()});
    EXPECT_NE(report.output.find("Namespace:\t\t Win32\n"), std::string::npos) << report.output;
    EXPECT_NE(report.output.find("Namespace:\t\t DOS\n"), std::string::npos) << report.output;
    // The description's date shows unchanged, labelled UTC.
    EXPECT_NE(report.output.find("File Altered Time:\t Sat Mar 14 10:22:36 1998 UTC"), std::string::npos);
    const ToolResult alone = RunTool({"ntfsinfo", "-F", "/Users/Administrator/Long name only.txt", n.string()});
    EXPECT_NE(alone.output.find("Namespace:\t\t Win32\n"), std::string::npos) << alone.output;
    EXPECT_EQ(alone.output.find("DOS\n"), std::string::npos) << alone.output;
    const ToolResult bootIni = RunTool({"ntfsinfo", "-F", "/BOOT.INI", n.string()});
    // 0x27 again: the described "RHSA" as NTFS file attributes.
    EXPECT_NE(bootIni.output.find("READONLY HIDDEN SYSTEM ARCHIVE (0x00000027)"), std::string::npos) << bootIni.output;

    // Contents: a resident file and the 3 MB one.
    EXPECT_EQ(RunTool({"ntfscat", n.string(), "/Users/Administrator/notes.txt"}).output, "Call the bank.\r\n");
    // 3145728 bytes = 3 x 1024 x 1024. Compared with == inside EXPECT_TRUE, so a mismatch prints
    // only the size, not megabytes of data.
    const ToolResult big = RunTool({"ntfscat", n.string(), "/Users/Administrator/Annual Report 1998.doc"});
    EXPECT_TRUE(big.output == PatternContent("Users/Administrator/Annual Report 1998.doc", 3145728))
        << "the large file's data differs (" << big.output.size() << " bytes)";

    // The folder of 40 entries outgrew its index root.
    const ToolResult journal = RunTool({"ntfsls", "-p", "/Journal", n.string()});
    const auto entries = Lines(journal.output);
    // Counts only lines starting with "Entry ", leaving out . and .. and any other line.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& line) { return line.rfind("Entry ", 0) == 0; }),
              40)
        << journal.output;
    EXPECT_NE(LineEndingWith(journal.output, "Entry 40 of the journal.log"), "");
    EXPECT_EQ(RunTool({"ntfscat", n.string(), "/Journal/Entry 17 of the journal.log"}).output, "entry 17\r\n");
    const ToolResult journalInfo = RunTool({"ntfsinfo", "-F", "/Journal", n.string()});
    EXPECT_NE(journalInfo.output.find("$INDEX_ALLOCATION"), std::string::npos) << journalInfo.output;
}

TEST_F(TestDiskBuilderTest, SameDescriptionGivesTheSameImage) {
    const fs::path again = here_ / "again.img";
    // No layout path this time; the second image goes to another file and must match the first
    // byte for byte, so nothing in a build may depend on time, chance or the output path.
    const ToolResult result = BuildDisk(kDescription, again);
    ASSERT_TRUE(result.ok) << result.output;
    // == inside EXPECT_TRUE keeps gtest from printing two 20 MB strings on a mismatch.
    EXPECT_TRUE(ReadWholeFile(again) == ReadWholeFile(image_)) << "two builds differ";
}

TEST_F(TestDiskBuilderTest, BackupDiskCarriesTheDosDiskSectorAndSerial) {
    const fs::path backup = here_ / "backup.img";
    // A 50-cylinder backup disk in the same geometry, built with the DOS image as its source.
    const ToolResult result = BuildBackupDisk(backup, image_, 50, kHeads, kSectors, here_ / "backup.layout");
    ASSERT_TRUE(result.ok) << result.output;
    // 50 x 1008 x 512 bytes.
    EXPECT_EQ(fs::file_size(backup), 50ull * kCylinder * 512);
    const auto sectors = ReadSectors(backup, 0, 3);
    const auto mbr = ReadSectors(image_, 0, 1);
    ASSERT_EQ(sectors.size(), 3 * 512u);
    // Sector 0 of the backup disk is all zeros; sector 1 carries the first 505 bytes of the DOS
    // disk's MBR, then a zero byte, the disk serial in 506 to 509, and the boot signature.
    EXPECT_EQ(std::vector<uint8_t>(sectors.begin(), sectors.begin() + 512), std::vector<uint8_t>(512, 0));
    EXPECT_EQ(std::vector<uint8_t>(sectors.begin() + 512, sectors.begin() + 512 + 505),
              std::vector<uint8_t>(mbr.begin(), mbr.begin() + 505));
    EXPECT_EQ(sectors[512 + 505], 0);
    // The serial is stored big-endian, 1E 5C 0A 01, unlike the little-endian fields of the tables.
    EXPECT_EQ(std::vector<uint8_t>(sectors.begin() + 512 + 506, sectors.begin() + 512 + 510),
              (std::vector<uint8_t>{0x1E, 0x5C, 0x0A, 0x01}));
    EXPECT_EQ(sectors[512 + 510], 0x55);
    EXPECT_EQ(sectors[512 + 511], 0xAA);
    const auto layout = ReadLayout(here_ / "backup.layout");
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->backupOfSerial, 0x1E5C0A01u);
}

// The serial of a DOS disk comes from its first partition: the FAT boot sector's offset 39
// for types 4 and 6, the NTFS one's offset 72 for type 7, the sector count otherwise.
TEST(TestDiskBuilder, DiskSerialFollowsTheFirstPartitionType) {
    struct Case {
        const char* name;
        const char* partition;
        uint32_t serial;
    };
    // Each case builds an 8-cylinder disk with one partition. NTFS keeps the low 32 bits,
    // 0x55667788; an unformatted type 11 partition gives its sector count, 6 x 1008 - 63 = 5985.
    const Case cases[] = {
        {"fat16 type 4", R"({"fs": "fat16", "type": 4, "cylinders": 6, "serial": "11223344"})", 0x11223344},
        {"ntfs", R"({"fs": "ntfs", "cylinders": 6, "serial": "AABBCCDD55667788"})", 0x55667788},
        {"fat32 type, unformatted", R"({"fs": "none", "type": 11, "cylinders": 6})", 6 * kCylinder - kSectors},
    };
    TestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the NTFS case needs mkntfs; the other cases still run without it.
        if (std::string(c.name) == "ntfs" && FindTool("mkntfs").empty()) continue;
        // Every case reuses the same file names, so each build replaces the previous case's
        // images.
        const fs::path dos = folder / "dos.img";
        const std::string description = std::string(R"({"cylinders": 8, "partitions": [)") + c.partition + "]}";
        const ToolResult built = BuildDisk(description, dos, folder / "dos.layout");
        ASSERT_TRUE(built.ok) << built.output;
        EXPECT_EQ(ReadLayout(folder / "dos.layout")->diskSerial, c.serial);
        const fs::path backup = folder / "backup.img";
        // Ten cylinders in the default geometry; the check reads the serial big-endian at offset
        // 506 of sector 1.
        ASSERT_TRUE(BuildBackupDisk(backup, dos, 10).ok);
        const auto sector1 = ReadSectors(backup, 1, 1);
        ASSERT_EQ(sector1.size(), 512u);
        EXPECT_EQ(RecordAt<Be32>(sector1.data(), 506).get(), c.serial);
    }
}

// With few heads and sectors, a disk of more than 1024 cylinders stays small. CHS values
// past cylinder 1023 are given as (1023, H-1, S); the sector numbers stay exact.
TEST(TestDiskBuilder, CylindersAbove1023AreClampedInChs) {
    // Two heads of eight sectors make a 16-sector cylinder, so 1200 cylinders take only 19,200
    // sectors, under 10 MB.
    TestFolder folder;
    const fs::path image = folder / "tall.img";
    const ToolResult built = BuildDisk(R"({"cylinders": 1200, "heads": 2, "sectors_per_track": 8,
        "partitions": [{"fs": "none", "type": 1, "cylinders": 1030},
                       {"fs": "none", "type": 6, "cylinders": 100}]})",
                                       image);
    ASSERT_TRUE(built.ok) << built.output;
    // Clamped CHS bytes: head H-1 = 1; sector 8 with cylinder bits 8 and 9 of 1023 in the top two
    // bits (0xC0); cylinder low byte 0xFF.
    const std::vector<uint8_t> clamped{1, 8 | 0xC0, 0xFF};
    auto chs = [](const std::vector<uint8_t>& s, size_t at) {
        return std::vector<uint8_t>(s.begin() + at, s.begin() + at + 3);
    };
    const auto mbr = ReadSectors(image, 0, 1);
    EXPECT_EQ(mbr[450], 1);
    // The first partition starts on the second track: head 1, sector 1, cylinder 0, sector 8 of
    // the disk.
    EXPECT_EQ(chs(mbr, 447), (std::vector<uint8_t>{1, 1, 0}));
    // It ends in cylinder 1029, past 1023, hence the clamped triple.
    EXPECT_EQ(chs(mbr, 451), clamped);
    EXPECT_EQ(U32(mbr, 454), 8u);
    // 1030 cylinders of 16 sectors less the first track: 16472.
    EXPECT_EQ(U32(mbr, 458), 1030u * 16 - 8);
    EXPECT_EQ(mbr[466], 5);
    // The extended partition starts at cylinder 1030, so both its CHS ends are clamped, its start
    // to head 1 too, not to its actual head 0.
    EXPECT_EQ(chs(mbr, 463), clamped);
    EXPECT_EQ(chs(mbr, 467), clamped);
    EXPECT_EQ(U32(mbr, 470), 1030u * 16);
    EXPECT_EQ(U32(mbr, 474), 100u * 16);
    // The EBR sits at the extended start, 1030 x 16 = 16480.
    const auto ebr = ReadSectors(image, 1030 * 16, 1);
    EXPECT_EQ(ebr[450], 6);
    EXPECT_EQ(chs(ebr, 447), clamped);
    EXPECT_EQ(chs(ebr, 451), clamped);
    EXPECT_EQ(U32(ebr, 454), 8u);
    EXPECT_EQ(U32(ebr, 458), 100u * 16 - 8);
    EXPECT_EQ(ebr[466], 0);
}

TEST(TestDiskBuilder, BlankDiskIsAllZeros) {
    TestFolder folder;
    const fs::path image = folder / "blank.img";
    ASSERT_TRUE(BuildBlankDisk(image, 3).ok);
    // 3 cylinders x 1008 sectors x 512 bytes = 1,548,288 zero bytes in the default geometry.
    EXPECT_EQ(ReadWholeFile(image), std::string(3 * kCylinder * 512, '\0'));
}

// A description the builder cannot honour fails the build with a message, leaves no image
// behind, and leaves an image that was there before untouched.
TEST(TestDiskBuilder, FragmentedNtfsFileRunsOnIntoAnExtensionRecord) {
    if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill or mkntfs is missing: " << NtfsFillProgram();
    TestFolder folder;
    // 512-byte clusters make the fragments many small runs: 3 for Few.bin, 200 for Many.bin's 2000
    // clusters (1024000 / 512).
    const char* description = R"({"cylinders": 12, "partitions": [{"fs": "ntfs", "cylinders": 12, "cluster_size": 512,
        "items": [{"path": "Few.bin", "size": 30000, "fragments": 3},
                  {"path": "Many.bin", "size": 1024000, "fragments": 200}]}]})";
    const ToolResult built = BuildDisk(description, folder / "dos.img", folder / "dos.layout");
    ASSERT_TRUE(built.ok) << built.output;
    const auto layout = ReadLayout(folder / "dos.layout");
    ASSERT_TRUE(layout.has_value());
    const fs::path n = folder / "ntfs.img";
    ASSERT_TRUE(
        ExtractSectors(folder / "dos.img", layout->partitions[0].bootSector, layout->partitions[0].totalSectors, n));
    // Only the exit status of the read-only check is required here.
    EXPECT_TRUE(RunTool({"ntfsfix", "-n", n.string()}).ok);
    // The spacers are gone; the data are whole.
    EXPECT_EQ(RunTool({"ntfsls", "-p", "/", n.string()}).output, "Few.bin\nMany.bin\n");
    // == inside EXPECT_TRUE keeps a mismatch from printing a megabyte of data.
    EXPECT_TRUE(RunTool({"ntfscat", n.string(), "/Many.bin"}).output == PatternContent("Many.bin", 1024000));
    EXPECT_TRUE(RunTool({"ntfscat", n.string(), "/Few.bin"}).output == PatternContent("Few.bin", 30000));
    const ToolResult few = RunTool({"ntfsinfo", "-v", "-F", "/Few.bin", n.string()});
    // The trailing space keeps a count of 3 from matching 30 or 300.
    EXPECT_NE(few.output.find("Total runs: 3 "), std::string::npos) << few.output;
    const ToolResult many = RunTool({"ntfsinfo", "-v", "-F", "/Many.bin", n.string()});
    // An $ATTRIBUTE_LIST is needed once the data attribute is split across MFT records.
    EXPECT_NE(many.output.find("$ATTRIBUTE_LIST"), std::string::npos) << many.output;
    const std::size_t runs = many.output.find("Total runs: ");
    ASSERT_NE(runs, std::string::npos) << many.output;
    // 12 is the length of "Total runs: "; std::stoi reads the number after it and stops at the
    // first non-digit, and only the first count shown is checked.
    EXPECT_GT(std::stoi(many.output.substr(runs + 12)), 100);
    // Two pieces of the data attribute: in the base record and in an extension record.
    std::size_t pieces = 0;
    // Counts each $DATA dump; searching again from at + 1 moves past the one just found.
    for (std::size_t at = many.output.find("Dumping attribute $DATA"); at != std::string::npos;
         at = many.output.find("Dumping attribute $DATA", at + 1))
        ++pieces;
    EXPECT_GE(pieces, 2u) << many.output;
}

TEST(TestDiskBuilder, RefusesDescriptionsItCannotBuild) {
    struct Case {
        const char* name;
        const char* description;
        const char* message;
    };
    // Each bad description must end with exit status 1 and a message containing the case's text;
    // the second case asks for 9 cylinders on an 8-cylinder disk.
    const Case cases[] = {
        {"not JSON", R"({"cylinders": 8,)", "not valid JSON"},
        {"partitions larger than the disk",
         R"({"cylinders": 8, "partitions": [{"fs": "none", "type": 1, "cylinders": 9}]})", "does not fit"},
        {"too small for FAT16", R"({"cylinders": 8, "partitions": [{"fs": "fat16", "cylinders": 1}]})",
         "no valid FAT16"},
        {"same name twice",
         R"({"cylinders": 8, "partitions": [{"fs": "fat16", "cylinders": 6, "items": [{"path": "A.TXT"}, {"path": "a.txt"}]}]})",
         "given twice"},
        {"FAT date before 1980",
         R"({"cylinders": 8, "partitions": [{"fs": "fat16", "cylinders": 6, "items": [{"path": "OLD.TXT", "date": "1979-12-31 23:59:58"}]}]})",
         "1980"},
        {"DOS name not 8.3",
         R"({"cylinders": 8, "partitions": [{"fs": "ntfs", "cylinders": 6, "items": [{"path": "Long File.txt", "dos": "LONGFILENAME.TXT"}]}]})",
         "8.3"},
        {"fragments on FAT",
         R"({"cylinders": 8, "partitions": [{"fs": "fat16", "cylinders": 6, "items": [{"path": "A.BIN", "size": 9000, "fragments": 3}]}]})",
         "NTFS files only"},
    };
    TestFolder folder;
    const fs::path fresh = folder / "fresh.img";
    const fs::path existing = folder / "existing.img";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case targets the same path, which must stay absent, as must a file of that name
        // with .partial appended.
        const ToolResult fails = BuildDisk(c.description, fresh);
        EXPECT_EQ(fails.exitStatus, 1) << fails.output;
        EXPECT_NE(fails.output.find(c.message), std::string::npos) << fails.output;
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_FALSE(fs::exists(fresh.string() + ".partial"));
    }
    // A 1-cylinder blank image, then a failing build aimed at it: its size must stay 1008 x 512 =
    // 516,096 bytes.
    ASSERT_TRUE(BuildBlankDisk(existing, 1).ok);
    EXPECT_EQ(BuildDisk(cases[1].description, existing).exitStatus, 1);
    EXPECT_EQ(fs::file_size(existing), kCylinder * 512u);
}

// Layouts whose tables a partitioning tool writes: the layout the builder reports is the one
// the tool made (sfdisk's own dump says the same), the file systems fill their partitions, and
// fdisk's fields are those of the described geometry.
TEST(TestDiskBuilder, ToolMadeTablesAreReadBackAsTheToolWroteThem) {
    if (FindTool("sfdisk").empty() || FindTool("fdisk").empty() || FindTool("mkfs.fat").empty())
        ZELVORIN_MISSING_TOOL() << "sfdisk, fdisk or mkfs.fat is missing";
    TestFolder folder;
    // sfdisk places the partitions; only sizes are given, and the start sectors come back from the
    // layout file.
    const ToolResult aligned = BuildDisk(R"({"cylinders": 80, "partitioning": "sfdisk", "partitions": [
        {"fs": "fat16", "sectors": 32760}, {"fs": "fat16", "sectors": 20160}, {"fs": "none", "type": 11, "sectors": 4000}]})",
                                         folder / "aligned.img", folder / "aligned.layout");
    ASSERT_TRUE(aligned.ok) << aligned.output;
    const DiskLayout layout = *ReadLayout(folder / "aligned.layout");
    const std::string dump = RunTool({"sfdisk", "-d", (folder / "aligned.img").string()}).output;
    ASSERT_EQ(layout.partitions.size(), 3u);
    for (const PartitionLayout& p : layout.partitions) {
        // 2048 sectors of 512 bytes is 1 MiB.
        EXPECT_EQ(p.bootSector % 2048, 0u) << "1 MiB alignment";
        // sfdisk -d right-aligns the start in 12 columns: 2048 gives "start=", 8 spaces, then
        // "2048, size=".
        const std::string line = "start=" + std::string(12 - std::to_string(p.bootSector).size(), ' ') +
                                 std::to_string(p.bootSector) + ", size=";
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    }
    // The third partition's table sector lies 2048 sectors before its first sector.
    EXPECT_EQ(layout.partitions[2].tableSector, layout.partitions[2].bootSector - 2048);
    const auto boot = ReadSectors(folder / "aligned.img", layout.partitions[1].bootSector, 1);
    // Hidden sectors assembled by hand from the little-endian bytes 28 to 31.
    EXPECT_EQ(boot[28] | boot[29] << 8 | boot[30] << 16 | boot[31] << 24, int(layout.partitions[1].bootSector))
        << "hidden sectors: the partition's first sector";

    // fdisk with 32 heads and an explicit start of 128, which is not on a track boundary.
    const ToolResult windows = BuildDisk(R"({"cylinders": 12, "heads": 32, "partitioning": "fdisk",
        "partitions": [{"fs": "fat16", "start": 128, "sectors": 20097}]})",
                                         folder / "windows.img", folder / "windows.layout");
    ASSERT_TRUE(windows.ok) << windows.output;
    const auto mbr = ReadSectors(folder / "windows.img", 0, 1);
    // Sector 128 of 32 heads x 63 sectors: cylinder 0, head 2, sector 3.
    EXPECT_EQ(mbr[447], 2);
    EXPECT_EQ(mbr[448], 3);
    EXPECT_EQ(mbr[449], 0);
    EXPECT_EQ(ReadLayout(folder / "windows.layout")->partitions.at(0).bootSector, 128u);
}

}  // namespace
}  // namespace zelvorin::testsupport
