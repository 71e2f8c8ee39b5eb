// The NTFS parsers on hand-made bytes: update sequences of both record layouts, attribute
// walks, run lists, index nodes, times and the pairing of names into listing items.
#include <gtest/gtest.h>

#include <cstring>

#include "fs/NtfsFolder.h"
#include "fs/NtfsRecord.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsRunList.h"
#include "fs/NtfsTime.h"
#include "tests/filesys/FsTestDisks.h"

namespace zelvorin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores v at byte offset `at` through the same Le16 field type the parsers read with, so the
// hand-made bytes have the byte order the code under test expects; Put32 does the same with Le32.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) { RecordAt<Le16>(b.data(), at).set(v); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) { RecordAt<Le32>(b.data(), at).set(v); }

// A protected (as on disk) record of `sectors` sectors with its update sequence at `arrayAt`;
// every byte of the body is its offset's low byte, so a misplaced fix-up shows.
Bytes ProtectedRecord(const char (&signature)[5], std::size_t sectors, std::uint16_t arrayAt,
                      std::uint16_t number = 0x1234) {
    // Sized to whole 512-byte sectors, since protection writes the sequence number into the last
    // two bytes of each sector.
    Bytes b(sectors * 512);
    // The low byte of i*7 repeats every 256 bytes, so byte 510 of every sector holds 0xF2 (510*7 =
    // 3570 = 0xDF2) and byte 511 holds 0xF9; these are the tails ProtectFixups must save and
    // ApplyFixups put back.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    std::memcpy(b.data(), signature, 4);
    // Offset 4 holds where the update sequence array starts and offset 6 how many 2-byte entries
    // it has: one sequence number plus one saved tail per sector, so 3 for two sectors.
    Put16(b, 4, arrayAt);
    Put16(b, 6, static_cast<std::uint16_t>(sectors + 1));
    // The array's first entry is the sequence number that protection stamps on every sector's end.
    Put16(b, arrayAt, number);
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a helper that returns a
    // value; a failure is reported and the record is still returned.
    EXPECT_TRUE(ProtectFixups(b));
    return b;
}

TEST(NtfsParsingTest, UpdateSequencesComeFromTheRecordHeader) {
    struct Case {
        const char* what;
        const char* signature;
        std::size_t sectors;
        std::uint16_t arrayAt;
    } cases[] = {
        {"NT-era file record, array at 42", "FILE", 2, 42},
        {"later file record, array at 48", "FILE", 2, 48},
        {"index block, array at 40", "INDX", 8, 40},
        {"large file record", "FILE", 8, 48},
    };
    for (const Case& c : cases) {
        // Rebuilt here with the same fill, so the comparison does not rest on anything
        // ProtectedRecord returns.
        Bytes original(c.sectors * 512);
        for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i * 7);
        // The signature is picked by its first letter because ProtectedRecord takes a five-char
        // array by reference, which a const char* field cannot bind to.
        Bytes b = c.signature[0] == 'F' ? ProtectedRecord("FILE", c.sectors, c.arrayAt)
                                        : ProtectedRecord("INDX", c.sectors, c.arrayAt);
        for (std::size_t k = 0; k < c.sectors; ++k) {
            // 0x1234 is stored low byte first.
            EXPECT_EQ(b[k * 512 + 510], 0x34) << c.what;  // the sequence number sits at every sector's end
            EXPECT_EQ(b[k * 512 + 511], 0x12) << c.what;
        }
        ASSERT_TRUE(ApplyFixups(b)) << c.what;
        // Bytes before the array's end differ from the fill on purpose (signature, offsets,
        // array), so the check starts after it: for two sectors at 48 that is 48 + 2*3 = 54, for
        // the index block at 40 it is 40 + 2*9 = 58.
        const std::size_t arrayEnd = c.arrayAt + 2 * (c.sectors + 1);
        // The sector tails at 510 and 511 fall in this range, so a tail that was not restored
        // fails here; ASSERT ends the whole test at the first bad byte instead of reporting every
        // one.
        for (std::size_t i = arrayEnd; i < b.size(); ++i) ASSERT_EQ(b[i], original[i]) << c.what << " byte " << i;
    }
}

TEST(NtfsParsingTest, DamagedUpdateSequencesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"torn second sector", [](Bytes& b) { b[1023] ^= 1; }},
        {"odd array offset", [](Bytes& b) { Put16(b, 4, 43); }},
        {"array inside the header", [](Bytes& b) { Put16(b, 4, 2); }},
        {"array beyond the first sector", [](Bytes& b) { Put16(b, 4, 508); }},
        {"count of zero", [](Bytes& b) { Put16(b, 6, 0); }},
        {"count of one", [](Bytes& b) { Put16(b, 6, 1); }},
        {"more sectors than the buffer", [](Bytes& b) { Put16(b, 6, 4); }},
        {"count at its largest", [](Bytes& b) { Put16(b, 6, 0xFFFF); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a sound two-sector record with its array at 48 and a count of 3.
        Bytes b = ProtectedRecord("FILE", 2, 48);
        // Byte 1023 is the high byte of the sequence number at the second sector's end; offset 508
        // leaves no room for 3 entries before byte 512; a count of 4 asks for three sectors in a
        // 1024-byte buffer; a count of 1 covers no sector at all.
        c.damage(b);
        const Bytes before = b;
        EXPECT_FALSE(ApplyFixups(b)) << c.what;
        // A refused record must come back byte for byte as it was, so every check has to pass
        // before any sector tail is written back.
        EXPECT_EQ(b, before) << c.what;
    }
    // 100 bytes is less than one sector, and both directions refuse it.
    Bytes tiny(100, 0);
    EXPECT_FALSE(ApplyFixups(tiny));
    EXPECT_FALSE(ProtectFixups(tiny));
}

// One run-list case: the encoded bytes, the volume's cluster count passed as the upper bound,
// whether decoding should succeed, and the runs expected on success.
struct RunCase {
    const char* what;
    Bytes bytes;
    std::uint64_t total;
    bool ok;
    std::vector<ClusterRun> runs;
};

TEST(NtfsParsingTest, RunListsAreDecodedAndCheckedAgainstTheirEndAndTheVolume) {
    // Each run opens with a header byte whose low nibble is the size of the length field and high
    // nibble the size of the signed offset field, both little-endian: 0x21 0x10 0x00 0x01 is 16
    // clusters at 0x0100 = 256. An offset is a delta from the previous real run, so 0xF6 (-10)
    // turns 100 into 90. An offset size of 0 marks a sparse run and a 0x00 header ends the list.
    // The bad-cluster case covers 100 + 1 + 4 + 1 + 1902 (0x076E) = 2008 clusters, the whole
    // volume.
    const RunCase cases[] = {
        {"one run", {0x21, 0x10, 0x00, 0x01, 0x00}, 1000, true, {{0, 16, 256, false}}},
        {"negative delta",
         {0x11, 0x04, 0x64, 0x11, 0x02, 0xF6, 0x00},
         1000,
         true,
         {{0, 4, 100, false}, {4, 2, 90, false}}},
        {"sparse run keeps the cluster",
         {0x11, 0x01, 0x64, 0x01, 0x04, 0x11, 0x01, 0x05, 0x00},
         1000,
         true,
         {{0, 1, 100, false}, {1, 4, 0, true}, {5, 1, 105, false}}},
        {"bad-cluster stream of the example",
         {0x01, 0x64, 0x11, 0x01, 0x64, 0x01, 0x04, 0x11, 0x01, 0x05, 0x02, 0x6E, 0x07, 0x00},
         2008,
         true,
         {{0, 100, 0, true}, {100, 1, 100, false}, {101, 4, 0, true}, {105, 1, 105, false}, {106, 1902, 0, true}}},
        {"eight-byte offset", {0x81, 0x01, 0x05, 0, 0, 0, 0, 0, 0, 0, 0x00}, 10, true, {{0, 1, 5, false}}},
        {"sparse run beyond the volume is allowed",
         {0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0x00},
         10,
         true,
         {{0, 0x7FFFFFFF, 0, true}}},
        {"empty list", {0x00}, 10, true, {}},
        {"no end mark", {0x11, 0x01, 0x05}, 10, false, {}},
        {"length field past the end", {0x31, 0x01}, 10, false, {}},
        {"offset field past the end", {0x41, 0x01, 0x05, 0x00}, 10, false, {}},
        {"length field of 0 bytes", {0x10, 0x05, 0x00}, 10, false, {}},
        {"length field of 9 bytes", {0x19, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0x00}, 100, false, {}},
        {"run of length 0", {0x11, 0x00, 0x05, 0x00}, 10, false, {}},
        {"cluster below 0", {0x11, 0x01, 0x05, 0x11, 0x01, 0xF0, 0x00}, 100, false, {}},
        {"run past the volume", {0x11, 0x08, 0x05, 0x00}, 10, false, {}},
        {"run starting past the volume", {0x11, 0x01, 0x20, 0x00}, 10, false, {}},
        {"cluster overflowing",
         {0x81, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x00},
         ~0ull,
         false,
         {}},
        {"length overflowing the VCN", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 10, false, {}},
    };
    for (const RunCase& c : cases) {
        std::vector<ClusterRun> runs = {{7, 7, 7, false}};  // kept on failure, appended to on success
        const bool ok = DecodeRunList(c.bytes, 0, c.total, runs);
        EXPECT_EQ(ok, c.ok) << c.what;
        // On failure nothing is appended, so only the placeholder run remains.
        ASSERT_EQ(runs.size(), 1 + (ok ? c.runs.size() : 0)) << c.what;
        for (std::size_t i = 0; ok && i < c.runs.size(); ++i) {
            EXPECT_EQ(runs[i + 1].Vcn, c.runs[i].Vcn) << c.what << " run " << i;
            EXPECT_EQ(runs[i + 1].Length, c.runs[i].Length) << c.what << " run " << i;
            EXPECT_EQ(runs[i + 1].Sparse, c.runs[i].Sparse) << c.what << " run " << i;
            // A sparse run's Lcn is left unchecked. The next real run still counts from the last
            // real cluster: in the sparse case 0x05 after the sparse run gives 105, from 100, not
            // from 0.
            if (!c.runs[i].Sparse) {
                EXPECT_EQ(runs[i + 1].Lcn, c.runs[i].Lcn) << c.what << " run " << i;
            }
        }
    }
    std::vector<ClusterRun> runs;
    // A nonzero start VCN, as for a later part of the same attribute, is where numbering of the
    // decoded runs begins.
    ASSERT_TRUE(DecodeRunList(Bytes{0x11, 0x02, 0x05, 0x00}, 40, 100, runs));  // a later part of an attribute
    EXPECT_EQ(runs[0].Vcn, 40u);
}

// A fixed-up file record of two sectors holding the given attributes (raw bytes each).
Bytes FileRecord(const std::vector<Bytes>& attributes, std::uint16_t arrayAt = 48) {
    // Two zeroed sectors; the array at 48 with count 3 stays all zero because the record is built
    // in its fixed-up form and never protected.
    Bytes b(1024, 0);
    std::memcpy(b.data(), "FILE", 4);
    Put16(b, 4, arrayAt);
    Put16(b, 6, 3);
    // Attributes start at 56, right after the header and the 6-byte array, and offset 20 records
    // that start.
    std::size_t at = 56;
    Put16(b, 20, static_cast<std::uint16_t>(at));
    for (const Bytes& a : attributes) {
        std::memcpy(b.data() + at, a.data(), a.size());
        at += a.size();
    }
    // The end marker follows the last attribute; bytes in use at offset 24 count it plus 4 more
    // bytes, and offset 28 gives the allocated size of the whole record.
    Put32(b, at, AttrEnd);
    Put32(b, 24, static_cast<std::uint32_t>(at + 8));
    Put32(b, 28, 1024);
    return b;
}

// Builds a resident attribute: a 24-byte header (type at 0, length at 4, name length at 9, name
// offset at 10, value length at 16, value offset at 20), the name after it and the value at the
// next multiple of 8. For "$I30" with 40 value bytes the value sits at (24 + 8 + 7)/8*8 = 32 and
// the attribute is 72 bytes. Byte 8 stays 0, the resident form.
Bytes Resident(std::uint32_t type, const Bytes& value, const std::string& name = {}) {
    const std::size_t nameBytes = 2 * name.size();
    const std::size_t valueAt = (24 + nameBytes + 7) / 8 * 8;
    Bytes a((valueAt + value.size() + 7) / 8 * 8, 0);
    Put32(a, 0, type);
    Put32(a, 4, static_cast<std::uint32_t>(a.size()));
    a[9] = static_cast<std::uint8_t>(name.size());
    Put16(a, 10, 24);
    // Each char becomes one 2-byte unit holding its byte value.
    for (std::size_t i = 0; i < name.size(); ++i) Put16(a, 24 + 2 * i, static_cast<std::uint8_t>(name[i]));
    Put32(a, 16, static_cast<std::uint32_t>(value.size()));
    Put16(a, 20, static_cast<std::uint16_t>(valueAt));
    std::memcpy(a.data() + valueAt, value.data(), value.size());
    return a;
}

// Builds a non-resident attribute the same way with a 64-byte header, byte 8 set to 1 and the run
// list offset at 32. With the name "$Bad" and four run bytes the run list starts at 72 and the
// attribute is 80 bytes, which is why the walk tests put the second attribute's end at 56 + 72 +
// 80 = 208.
Bytes NonResident(std::uint32_t type, const Bytes& runs, const std::string& name = {}) {
    const std::size_t nameBytes = 2 * name.size();
    const std::size_t runsAt = (64 + nameBytes + 7) / 8 * 8;
    Bytes a((runsAt + runs.size() + 7) / 8 * 8, 0);
    Put32(a, 0, type);
    Put32(a, 4, static_cast<std::uint32_t>(a.size()));
    a[8] = 1;
    a[9] = static_cast<std::uint8_t>(name.size());
    Put16(a, 10, 64);
    for (std::size_t i = 0; i < name.size(); ++i) Put16(a, 64 + 2 * i, static_cast<std::uint8_t>(name[i]));
    Put16(a, 32, static_cast<std::uint16_t>(runsAt));
    std::memcpy(a.data() + runsAt, runs.data(), runs.size());
    return a;
}

TEST(NtfsParsingTest, AttributesAreWalkedWithNamesValuesAndRunLists) {
    const Bytes record = FileRecord({Resident(AttrStandardInformation, Bytes(48, 1)),
                                     NonResident(AttrData, {0x11, 0x01, 0x05, 0x00}, "$Bad"),
                                     Resident(AttrIndexRoot, Bytes(40, 2), "$I30")});
    std::vector<AttributeRef> attributes;
    ASSERT_TRUE(WalkAttributes(record, attributes));
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[0].Type, AttrStandardInformation);
    // The value comes back at its stated length of 48, not the 72 bytes of the padded attribute.
    EXPECT_EQ(AttributeValue(record, attributes[0]).size(), 48u);
    EXPECT_EQ(attributes[1].Name, "$Bad");
    EXPECT_TRUE(attributes[1].NonResident);
    EXPECT_EQ(AttributeRunList(record, attributes[1])[0], 0x11);
    // A non-resident attribute yields no value bytes; only its run list is read from the record.
    EXPECT_TRUE(AttributeValue(record, attributes[1]).empty());
    EXPECT_EQ(attributes[2].Name, "$I30");
    EXPECT_EQ(AttributeValue(record, attributes[2])[0], 2);
}

TEST(NtfsParsingTest, MalformedAttributesEndTheWalkWithAnError) {
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"length 0", [](Bytes& b) { Put32(b, 56 + 4, 0); }},
        {"length below a header", [](Bytes& b) { Put32(b, 56 + 4, 8); }},
        {"length past the record", [](Bytes& b) { Put32(b, 56 + 4, 4000); }},
        {"length past the bytes in use", [](Bytes& b) { Put32(b, 24, 80); }},
        {"value past the attribute", [](Bytes& b) { Put32(b, 56 + 16, 500); }},
        {"value offset past the attribute", [](Bytes& b) { Put16(b, 56 + 20, 0xFFF0); }},
        {"name past the attribute", [](Bytes& b) { b[56 + 9] = 200; }},
        {"no end marker",
         [](Bytes& b) {
             // A last attribute that fills the record to its end, where the end marker should be.
             const std::size_t last = 56 + 72 + 80;
             // Bytes in use is widened to the whole record so only the record's end limits the
             // walk; the new attribute at 208 is 816 bytes with an empty value, leaving no room
             // for an end marker.
             Put32(b, 24, 1024);
             Put32(b, last, AttrStandardInformation);
             Put32(b, last + 4, 1024 - last);
             Put32(b, last + 16, 0);
             Put16(b, last + 20, 24);
         }},
        {"first attribute inside the header", [](Bytes& b) { Put16(b, 20, 8); }},
        {"first attribute past the record", [](Bytes& b) { Put16(b, 20, 2000); }},
        {"run list offset inside the header", [](Bytes& b) { Put16(b, 56 + 72 + 32, 16); }},
        {"run list offset past the attribute", [](Bytes& b) { Put16(b, 56 + 72 + 32, 400); }},
        {"non-resident attribute shorter than its header", [](Bytes& b) { Put32(b, 56 + 72 + 4, 32); }},
    };
    // The first attribute starts at 56 and is 72 bytes long, the second starts at 128; so 56 + 4
    // is the first one's length, 56 + 9 its name length, 56 + 16 and 56 + 20 its value length and
    // offset, and 56 + 72 + 32 the second one's run list offset.
    for (const Case& c : cases) {
        Bytes record = FileRecord(
            {Resident(AttrStandardInformation, Bytes(48, 1)), NonResident(AttrData, {0x11, 0x01, 0x05, 0x00}, "$Bad")});
        c.damage(record);
        std::vector<AttributeRef> attributes;
        // Only the return value is checked; whatever the walk left in attributes is not looked at.
        EXPECT_FALSE(WalkAttributes(record, attributes)) << c.what;
    }
}

// An index entry naming `record` with the given name, space, flags, size and time.
Bytes IndexEntry(std::uint64_t record, const std::string& name, std::uint8_t space, std::uint32_t fileFlags = 0,
                 std::uint64_t size = 0, std::uint64_t modified = 0) {
    // The key is a file name attribute: 66 fixed bytes followed by the name in 2-byte units, so
    // "ONE.TXT" gives a key of 80 and, with the 16-byte entry header, an entry of (16 + 80 +
    // 7)/8*8 = 104 bytes.
    const std::size_t keyLength = 66 + 2 * name.size();
    Bytes e((16 + keyLength + 7) / 8 * 8, 0);
    // The record number takes the low 48 bits and a sequence number of 3 the top 16, which the
    // parser has to strip.
    RecordAt<Le64>(e.data(), 0).set(record | (std::uint64_t(3) << 48));
    Put16(e, 8, static_cast<std::uint16_t>(e.size()));
    Put16(e, 10, static_cast<std::uint16_t>(keyLength));
    // Within the key: modified time at 16, data size at 48, file flags at 56, name length at 64
    // and name space at 65.
    RecordAt<Le64>(e.data(), 16 + 16).set(modified);
    RecordAt<Le64>(e.data(), 16 + 48).set(size);
    Put32(e, 16 + 56, fileFlags);
    e[16 + 64] = static_cast<std::uint8_t>(name.size());
    e[16 + 65] = space;
    for (std::size_t i = 0; i < name.size(); ++i) Put16(e, 16 + 66 + 2 * i, static_cast<std::uint8_t>(name[i]));
    return e;
}

// A 16-byte entry with no key, whose flags at offset 12 mark it as the last in its node.
Bytes LastEntry() {
    Bytes e(16, 0);
    Put16(e, 8, 16);
    Put32(e, 12, IndexEntryLast);
    return e;
}

// Entries are laid back to back with no node header, the form ParseIndexNode takes.
Bytes Node(const std::vector<Bytes>& entries) {
    Bytes n;
    for (const Bytes& e : entries) n.insert(n.end(), e.begin(), e.end());
    return n;
}

TEST(NtfsParsingTest, IndexNodesEndAtTheLastEntryOrAtAnEntryThatDoesNotFit) {
    std::vector<NtfsIndexName> names;
    ParseIndexNode(Node({IndexEntry(20, "ONE.TXT", 3, 0x20, 5), IndexEntry(21, "Two long", 1), LastEntry(),
                         IndexEntry(22, "AFTER", 3)}),
                   names);
    // The entry after the last-entry mark is never read, so only two names come back.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].Record, 20u);  // the sequence number is not part of it
    EXPECT_EQ(names[0].Name, "ONE.TXT");
    EXPECT_EQ(names[0].DataSize, 5u);
    EXPECT_EQ(names[1].NameSpace, NameSpaceWin32);

    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"entry length 0", [](Bytes& b) { Put16(b, 8, 0); }},
        {"entry length past the node", [](Bytes& b) { Put16(b, 8, 4000); }},
        {"key shorter than a file name", [](Bytes& b) { Put16(b, 10, 20); }},
        {"key longer than the entry", [](Bytes& b) { Put16(b, 10, 200); }},
        {"name longer than the key", [](Bytes& b) { b[16 + 64] = 120; }},
        {"name length 0", [](Bytes& b) { b[16 + 64] = 0; }},
    };
    // Damage lands on the first entry alone, yet each case expects no names at all, so a bad entry
    // ends the node before the sound second entry is reached.
    for (const Case& c : cases) {
        Bytes node = Node({IndexEntry(20, "ONE.TXT", 3), IndexEntry(21, "TWO.TXT", 3), LastEntry()});
        c.damage(node);
        names.clear();
        ParseIndexNode(node, names);
        EXPECT_TRUE(names.empty()) << c.what;
    }
    names.clear();
    ParseIndexNode(Bytes(10, 0), names);  // shorter than an entry header
    EXPECT_TRUE(names.empty());
}

TEST(NtfsParsingTest, NamesArePairedByRecordWhereverTheyLie) {
    // The expected date and time texts below are those of y2000 read as UTC, so they rest on the
    // clock setting this guard holds for the test.
    fstest::ClockGuard clock(true);
    // File times count 100 ns ticks: 11644473600 seconds span the file-time epoch to the Unix one,
    // 946684800 more reach the named year, and 300 seconds add the five minutes.
    const std::uint64_t y2000 =
        (946684800ull + 11644473600ull) * 10000000ull + 5 * 60 * 10000000ull;  // 2000-01-01 00:05 UTC
    const std::vector<NtfsIndexName> names = {
        {5, NameSpaceWin32AndDos, ".", 0x10000000, 0, 0},  // the folder itself
        {9, NameSpaceWin32AndDos, "$Secure", 0x06, 0, 0},  // the volume's own files
        {30, NameSpaceWin32, "Annual Report.doc", 0x20, 5ull << 30, y2000},
        {31, NameSpaceWin32AndDos, "readme.txt", 0x20, 12, y2000},
        {32, NameSpaceDos, "ZZZ~1", 0x10000000, 0, y2000},   // short name of a folder,
        {33, NameSpacePosix, "posix only", 0x20, 1, y2000},  // its long name comes later
        {30, NameSpaceDos, "ANNUAL~1.DOC", 0x20, 5ull << 30, y2000},
        {34, NameSpaceWin32, "long only", 0x20, 2, y2000},
        {32, NameSpaceWin32, "Zzz folder", 0x10000000, 0, y2000},
        {35, NameSpaceDos, "short~1.txt", 0x21, 3, y2000},  // no long name at all
    };
    // Names sharing a record number merge into one item however far apart they lie, and records 5
    // and 9 give none. Items come out in the order each record first appears, which here is also
    // ascending record order.
    const std::vector<NtfsFolderItem> items = PairFolderNames(names);
    struct Want {
        const char* shortName;
        const char* longName;
        std::uint64_t record;
        std::uint16_t attributes;
    } want[] = {
        {"ANNUAL~1.DOC", "Annual Report.doc", 30, 0x20},
        {"README.TXT", "", 31, 0x20},
        {"ZZZ~1", "Zzz folder", 32, 0x10},
        {"posix only", "", 33, 0x20},
        {"long only", "", 34, 0x20},
        {"SHORT~1.TXT", "", 35, 0x21},
    };
    ASSERT_EQ(items.size(), std::size(want));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A DOS name, or the sole name of any other space, fills ShortName, and a Win32 name
        // paired with a DOS one becomes LongName. A sole Win32AndDos or DOS name is put in
        // capitals, while a sole Posix or Win32 name keeps its case.
        EXPECT_EQ(items[i].ShortName, want[i].shortName);
        EXPECT_EQ(items[i].LongName, want[i].longName);
        EXPECT_EQ(items[i].HasLongName, want[i].longName[0] != '\0');
        EXPECT_EQ(items[i].Record, want[i].record);
        EXPECT_EQ(items[i].Detail.Location, want[i].record);
        // The file flag 0x10000000 of record 32 becomes attribute 0x10, while 0x20 and 0x21 pass
        // through unchanged.
        EXPECT_EQ(items[i].Detail.Attributes, want[i].attributes);
        EXPECT_EQ(items[i].Detail.Time, y2000);  // the time as a number, beside its text
    }
    // One name for both spaces is listed in capitals and keeps its case for a restore.
    EXPECT_EQ(items[1].Detail.StoredName, "readme.txt");
    EXPECT_EQ(items[0].Detail.StoredName, "");
    // 5 GiB is 5368709120 bytes, which a double holds exactly.
    EXPECT_EQ(items[0].Detail.Size, double(5ull << 30));  // sizes of 4 GiB and more are kept whole
    // Day and month carry no leading zero and the year is cut to 0.
    EXPECT_EQ(items[0].Detail.DateText, "    1/1/0");
    EXPECT_EQ(items[0].Detail.TimeText, "00:05");
}

TEST(NtfsParsingTest, ShortNamesAreInCapitals) {
    EXPECT_EQ(ShortNameCapitals("readme~1.txt"), "README~1.TXT");
    EXPECT_EQ(ShortNameCapitals("A{B}_~1"), "A{B}_~1");  // characters that are not letters stay
    // 0xE9 becomes 0xC9, moving down by 0x20 as ASCII letters do, while 0xF7 and 0xFF stay as they
    // are.
    EXPECT_EQ(ShortNameCapitals("\xE9t\xE9"), "\xC9T\xC9");
    EXPECT_EQ(ShortNameCapitals("\xF7\xFF"), "\xF7\xFF");
}

TEST(NtfsParsingTest, TimesAreShownInLocalTimeWithCenturyCutYears) {
    // File times count 100 ns ticks, so one second is 10^7 of them.
    const std::uint64_t second = 10000000ull;
    // Seconds from the file-time epoch to the Unix epoch, in ticks.
    const std::uint64_t unixEpoch = 11644473600ull * second;
    fstest::ClockGuard clock(true);
    struct Case {
        std::uint64_t fileTime;
        const char* date;
        const char* time;
    } cases[] = {
        {0, "    1/1/1", "00:00"},  // 1601
        {unixEpoch, "    1/1/70", "00:00"},
        {unixEpoch + 946684799ull * second, "31/12/99", "23:59"},           // 1999-12-31 23:59:59
        {unixEpoch + (946684800ull + 300) * second, "    1/1/0", "00:05"},  // 2000-01-01 00:05
        {unixEpoch + 4102444800ull * second, "    1/1/2100", "00:00"},      // 2100 stays whole
        {0x7FFFFFFFFFFFFFFFull, "  14/9/30828", "02:48"},                   // the latest time there is
    };
    // Dates are day/month/year without leading zeros, padded on the left with spaces; two-digit
    // years appear through the year-2000 case, while the 2100 and 30828 cases are shown whole.
    for (const Case& c : cases) {
        EXPECT_EQ(NtfsDateText(c.fileTime), c.date) << c.fileTime;
        EXPECT_EQ(NtfsTimeText(c.fileTime), c.time) << c.fileTime;
    }
    // ListingYearPart keeps the year's last two digits, as 1650 gives 50 and 1800 gives 0.
    EXPECT_EQ(ListingYearPart(1650), 50);
    EXPECT_EQ(ListingYearPart(1799), 99);
    EXPECT_EQ(ListingYearPart(1800), 0);

    setenv("TZ", "EST5", 1);  // five hours behind: the date moves back
    tzset();
    // Five hours behind, 00:05 becomes 19:05 on the previous day, so both the date and the time
    // change.
    EXPECT_EQ(NtfsDateText(unixEpoch + (946684800ull + 300) * second), "31/12/99");
    EXPECT_EQ(NtfsTimeText(unixEpoch + (946684800ull + 300) * second), "19:05");
}

}  // namespace
}  // namespace zelvorin
