// The NTFS on-disk records the readers use: the MFT record and index block headers with their
// update sequence, attribute headers, attribute list entries, index headers and index entries
// with their file-name key. Offsets are from the start of each record.
#pragma once
#include <cstdint>

#include "formats/Le.h"

namespace zelvorin {

constexpr std::uint32_t AttrStandardInformation = 0x10;
constexpr std::uint32_t AttrAttributeList = 0x20;
constexpr std::uint32_t AttrFileName = 0x30;
constexpr std::uint32_t AttrData = 0x80;
constexpr std::uint32_t AttrIndexRoot = 0x90;
constexpr std::uint32_t AttrIndexAllocation = 0xA0;
constexpr std::uint32_t AttrBitmap = 0xB0;
constexpr std::uint32_t AttrEnd = 0xFFFFFFFF;

constexpr std::uint64_t MftRecordMft = 0;
constexpr std::uint64_t MftRecordRoot = 5;
constexpr std::uint64_t MftRecordBitmap = 6;
constexpr std::uint64_t MftRecordBadClus = 8;
constexpr std::uint64_t FirstUserRecord = 16;  // records below hold the volume's own files

// The low 48 bits of a file reference are the record number, the high 16 its sequence number.
constexpr std::uint64_t RecordNumberOf(std::uint64_t reference) { return reference & 0xFFFFFFFFFFFFull; }

// The part every multi-sector record starts with ("FILE" or "INDX"): where its update
// sequence lies and how many entries it has (the sequence number plus one per sector).
struct MultiSectorHeader {
    char Signature[4];
    Le16 UpdateSequenceOffset;  // 4
    Le16 UpdateSequenceCount;   // 6
};
static_assert(sizeof(MultiSectorHeader) == 8);

struct MftRecordHeader {
    MultiSectorHeader Multi;    // "FILE"
    Le64 LogSequence;           // 8
    Le16 SequenceNumber;        // 16
    Le16 LinkCount;             // 18
    Le16 FirstAttributeOffset;  // 20
    Le16 RecordFlags;           // 22: 1 in use, 2 folder
    Le32 BytesInUse;            // 24
    Le32 BytesAllocated;        // 28
    Le64 BaseRecord;            // 32: file reference of the base record; 0 in a base record
    Le16 NextAttributeId;       // 40
    // NT-era records put the update sequence here (offset 42); later ones keep two more fields
    // (a padding word and the record's own number) and put it at 48.
};
static_assert(sizeof(MftRecordHeader) == 42);
// What the later layout keeps between the header and its update sequence (at 48).
struct MftRecordNumberTail {
    Le16 Padding;       // 42
    Le32 OwnNumber;     // 44: the record's own number in the MFT
};
static_assert(sizeof(MftRecordNumberTail) == 6);
constexpr std::uint16_t MftRecordInUse = 0x0001;
constexpr std::uint16_t MftRecordIsFolder = 0x0002;

struct AttributeHeader {
    Le32 Type;                 // 0
    Le32 Length;               // 4
    std::uint8_t NonResident;  // 8
    std::uint8_t NameLength;   // 9: characters
    Le16 NameOffset;           // 10
    Le16 AttributeFlags;       // 12
    Le16 Instance;             // 14
};
static_assert(sizeof(AttributeHeader) == 16);

struct ResidentAttributeHeader {
    AttributeHeader Common;
    Le32 ValueLength;          // 16
    Le16 ValueOffset;          // 20
    std::uint8_t IndexedFlag;  // 22
    std::uint8_t Padding;      // 23
};
static_assert(sizeof(ResidentAttributeHeader) == 24);

struct NonResidentAttributeHeader {
    AttributeHeader Common;
    Le64 StartingVcn;         // 16
    Le64 LastVcn;             // 24
    Le16 RunListOffset;       // 32
    Le16 CompressionUnit;     // 34
    std::uint8_t Padding[4];  // 36
    Le64 AllocatedSize;       // 40
    Le64 DataSize;            // 48
    Le64 InitializedSize;     // 56
};
static_assert(sizeof(NonResidentAttributeHeader) == 64);

struct AttributeListEntry {
    Le32 Type;                // 0
    Le16 Length;              // 4
    std::uint8_t NameLength;  // 6
    std::uint8_t NameOffset;  // 7
    Le64 StartingVcn;         // 8
    Le64 Reference;           // 16: the record that holds the attribute
    Le16 AttributeId;         // 24
};
static_assert(sizeof(AttributeListEntry) == 26);

// The value of a file-name attribute, which is also the key of a folder's index entries.
struct FileNameValue {
    Le64 ParentReference;     // 0
    Le64 Created;             // 8
    Le64 Modified;            // 16
    Le64 RecordChanged;       // 24
    Le64 Accessed;            // 32
    Le64 AllocatedSize;       // 40
    Le64 DataSize;            // 48
    Le32 FileFlags;           // 56: 0x10000000 marks a folder
    Le32 ReparseValue;        // 60
    std::uint8_t NameLength;  // 64: characters
    std::uint8_t NameSpace;   // 65
    // the name follows at 66, two bytes per character
};
static_assert(sizeof(FileNameValue) == 66);
constexpr std::uint8_t NameSpacePosix = 0;
constexpr std::uint8_t NameSpaceWin32 = 1;
constexpr std::uint8_t NameSpaceDos = 2;
constexpr std::uint8_t NameSpaceWin32AndDos = 3;
constexpr std::uint8_t NameSpaceShortBit = 0x02;  // set in the short-name spaces 2 and 3

struct IndexEntryHeader {
    Le64 Reference;    // 0: the file's record
    Le16 EntryLength;  // 8
    Le16 KeyLength;    // 10
    Le32 EntryFlags;   // 12
    // the key (a FileNameValue in a folder index) follows at 16
};
static_assert(sizeof(IndexEntryHeader) == 16);
constexpr std::uint32_t IndexEntryHasSubnode = 0x01;
constexpr std::uint32_t IndexEntryLast = 0x02;

// The header in front of a node's entries, in an index root value (at 16) and in an index
// block (at 24). Offsets are from the header's own start.
struct IndexHeader {
    Le32 EntriesOffset;       // 0
    Le32 IndexLength;         // 4: bytes in use, from the header's start
    Le32 AllocatedLength;     // 8
    std::uint8_t IndexFlags;  // 12
    std::uint8_t Padding[3];
};
static_assert(sizeof(IndexHeader) == 16);

struct IndexRootValue {
    Le32 IndexedType;               // 0: 0x30 for a folder
    Le32 CollationRule;             // 4
    Le32 BlockSize;                 // 8: bytes per index block
    std::uint8_t ClustersPerBlock;  // 12
    std::uint8_t Padding[3];
    IndexHeader Header;  // 16
};
static_assert(sizeof(IndexRootValue) == 32);

struct IndexBlockHeader {
    MultiSectorHeader Multi;  // "INDX"
    Le64 LogSequence;         // 8
    Le64 BlockVcn;            // 16
    IndexHeader Header;       // 24
};
static_assert(sizeof(IndexBlockHeader) == 40);

}  // namespace zelvorin
