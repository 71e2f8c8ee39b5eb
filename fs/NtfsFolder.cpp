#include "fs/NtfsFolder.h"

#include <algorithm>
#include <cstddef>
#include <map>

#include "fs/NtfsRecords.h"
#include "fs/NtfsTime.h"

namespace zelvorin {
namespace {

constexpr std::size_t Sector = 512;
constexpr std::size_t MaxBlockBytes = 65536;

bool UsableBlockSize(std::uint64_t bytes) {
    return bytes >= Sector && bytes <= MaxBlockBytes && (bytes & (bytes - 1)) == 0;
}

// Reads bytes [offset, offset + length) of a non-resident stream into out (zeros where no run
// holds them). False when a piece cannot be read or no run holds any of it.
bool ReadStreamRange(const NtfsVolume& volume, const std::vector<ClusterRun>& runs, std::uint64_t offset,
                     std::size_t length, std::vector<std::uint8_t>& out) {
    out.assign(length, 0);
    const std::uint64_t clusterBytes = std::uint64_t(volume.SectorsPerCluster) * Sector;
    bool found = false;
    for (const ClusterRun& r : runs) {
        if (r.Sparse) continue;
        const std::uint64_t runStart = r.Vcn * clusterBytes;
        const std::uint64_t runEnd = runStart + r.Length * clusterBytes;
        const std::uint64_t from = std::max(runStart, offset);
        const std::uint64_t to = std::min(runEnd, offset + length);
        if (from >= to) continue;
        const std::uint64_t sector = r.Lcn * volume.SectorsPerCluster + (from - runStart) / Sector;
        const std::uint64_t sectors = (to - from) / Sector;
        const std::uint64_t total = volume.TotalSectors();
        if (sector > total || sectors > total - sector) return false;
        if (!ReadSectorsAt(volume.Handle, volume.Base + sector, out, std::uint32_t(sectors), from - offset))
            return false;
        found = true;
    }
    return found;
}

// The names of the folder's index blocks. False when a block the index may hold names in cannot
// be read or is damaged, or when the blocks cannot be found: the names of the other blocks are
// still read, but they are not all of the folder's, and a caller must not take them for the
// whole folder.
bool ReadIndexBlocks(const NtfsVolume& volume, const NtfsFileRecords& file, std::size_t blockSize,
                     std::vector<NtfsIndexName>& names) {
    const std::vector<AttributePart> extents = FindAttribute(file, AttrIndexAllocation, "$I30");
    if (extents.empty()) return true;
    if (!extents.front().Attribute->NonResident) return false;
    std::vector<ClusterRun> runs;
    if (!AttributeRuns(volume, extents, runs)) return false;
    if (runs.empty()) return true;
    // An index allocation is never sparse. Refusing holes also bounds the walk below by the
    // clusters the runs really hold, which AttributeRuns keeps within the volume.
    for (const ClusterRun& r : runs)
        if (r.Sparse) return false;
    const std::uint64_t clusterBytes = std::uint64_t(volume.SectorsPerCluster) * Sector;
    const std::uint64_t covered = (runs.back().Vcn + runs.back().Length) * clusterBytes;
    // Runs that end before the stream does leave blocks unread (a piece of the run list in an
    // extension record that could not be read): the blocks they hold are still read.
    bool whole = covered >= extents.front().Attribute->DataSize;
    const std::uint64_t streamBytes = std::min(extents.front().Attribute->DataSize, covered);
    const std::uint64_t blocks = streamBytes / blockSize;

    // Blocks the index has let go of keep their old entries; only blocks marked in the index's
    // bitmap are read. An index without a bitmap has every block read, and a block that never
    // held an index is passed over; a bitmap that is there but cannot be read says nothing of
    // which blocks hold names.
    std::vector<std::uint8_t> inUse;
    const bool haveBitmap = ReadAttributeData(volume, file, AttrBitmap, "$I30", blocks / 8 + 4096, inUse);
    if (!haveBitmap && !FindAttribute(file, AttrBitmap, "$I30").empty()) whole = false;

    std::vector<std::uint8_t> block;
    for (std::uint64_t k = 0; k < blocks; ++k) {
        if (haveBitmap && (k / 8 >= inUse.size() || !(inUse[k / 8] & (1u << (k % 8))))) continue;
        if (!ReadStreamRange(volume, runs, k * blockSize, blockSize, block)) {
            whole = false;
            continue;
        }
        if (!HasSignature(block, "INDX") || !ApplyFixups(block)) {
            whole = whole && !haveBitmap;
            continue;
        }
        ParseIndexBlock(block, names);
    }
    return whole;
}

}  // namespace

void ParseIndexBlock(std::span<const std::uint8_t> block, std::vector<NtfsIndexName>& names) {
    if (block.size() < sizeof(IndexBlockHeader)) return;
    const auto& header = RecordAt<IndexBlockHeader>(block.data());
    const std::size_t headerAt = offsetof(IndexBlockHeader, Header);
    const std::uint64_t first = headerAt + std::uint64_t(header.Header.EntriesOffset.get());
    const std::uint64_t end =
        std::min<std::uint64_t>(headerAt + std::uint64_t(header.Header.IndexLength.get()), block.size());
    if (first < sizeof(IndexBlockHeader) || first >= end) return;
    ParseIndexNode(block.subspan(first, end - first), names);
}

void ParseIndexNode(std::span<const std::uint8_t> node, std::vector<NtfsIndexName>& names) {
    std::size_t at = 0;
    // Every entry is at least a header long, so the walk ends within the node's size / 16.
    while (node.size() - at >= sizeof(IndexEntryHeader)) {
        const auto& entry = RecordAt<IndexEntryHeader>(node.data(), at);
        const std::size_t length = entry.EntryLength.get();
        if (length < sizeof(IndexEntryHeader) || length > node.size() - at) return;
        if (entry.EntryFlags.get() & IndexEntryLast) return;
        const std::size_t keyLength = entry.KeyLength.get();
        if (keyLength < sizeof(FileNameValue) || sizeof(IndexEntryHeader) + keyLength > length) return;
        const auto& key = RecordAt<FileNameValue>(node.data(), at + sizeof(IndexEntryHeader));
        const std::size_t nameBytes = 2 * std::size_t(key.NameLength);
        if (key.NameLength == 0 || sizeof(FileNameValue) + nameBytes > keyLength) return;
        NtfsIndexName name;
        name.Record = RecordNumberOf(entry.Reference.get());
        name.NameSpace = key.NameSpace;
        name.Name =
            NameText(node.subspan(at + sizeof(IndexEntryHeader) + sizeof(FileNameValue), nameBytes), key.NameLength);
        name.FileFlags = key.FileFlags.get();
        name.DataSize = key.DataSize.get();
        name.Modified = key.Modified.get();
        names.push_back(std::move(name));
        at += length;
    }
}

bool ReadNtfsFolderNames(const NtfsVolume& volume, std::uint64_t folder, std::vector<NtfsIndexName>& names) {
    names.clear();
    NtfsFileRecords file;
    if (!LoadFileRecords(volume, folder, file)) return false;
    const std::vector<AttributePart> roots = FindAttribute(file, AttrIndexRoot, "$I30");
    if (roots.empty() || roots.front().Attribute->NonResident) return false;
    const auto value = AttributeValue(roots.front().Record->Bytes, *roots.front().Attribute);
    if (value.size() < sizeof(IndexRootValue)) return false;
    const auto& root = RecordAt<IndexRootValue>(value.data());
    const std::size_t headerAt = offsetof(IndexRootValue, Header);
    const std::uint64_t first = headerAt + std::uint64_t(root.Header.EntriesOffset.get());
    const std::uint64_t end =
        std::min<std::uint64_t>(headerAt + std::uint64_t(root.Header.IndexLength.get()), value.size());
    if (first >= sizeof(IndexRootValue) && first < end) ParseIndexNode(value.subspan(first, end - first), names);

    std::size_t blockSize = root.BlockSize.get();
    if (!UsableBlockSize(blockSize)) blockSize = std::size_t(volume.SectorsPerIndexRecord) * Sector;
    if (!UsableBlockSize(blockSize)) return FindAttribute(file, AttrIndexAllocation, "$I30").empty();
    return ReadIndexBlocks(volume, file, blockSize, names);
}

std::string ShortNameCapitals(std::string name) {
    for (char& c : name) {
        const auto b = static_cast<unsigned char>(c);
        // a-z, and the small letters of the ANSI code page's upper half (but not the division sign).
        if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) c = static_cast<char>(b - 32);
    }
    return name;
}

std::vector<NtfsFolderItem> PairFolderNames(const std::vector<NtfsIndexName>& names) {
    struct Group {
        std::vector<const NtfsIndexName*> Short;  // space 2
        std::vector<const NtfsIndexName*> Long;   // space 1
        std::vector<const NtfsIndexName*> Alone;  // spaces 0 and 3
    };
    std::vector<std::uint64_t> order;
    std::map<std::uint64_t, Group> groups;
    for (const NtfsIndexName& n : names) {
        if (n.Record < FirstUserRecord || n.Name == ".") continue;
        auto [it, added] = groups.try_emplace(n.Record);
        if (added) order.push_back(n.Record);
        if (n.NameSpace == NameSpaceDos)
            it->second.Short.push_back(&n);
        else if (n.NameSpace == NameSpaceWin32)
            it->second.Long.push_back(&n);
        else
            it->second.Alone.push_back(&n);
    }

    auto item = [](const NtfsIndexName& n, std::string shortName) {
        NtfsFolderItem i;
        i.ShortName = std::move(shortName);
        i.Record = n.Record;
        i.Detail.Attributes = static_cast<std::uint16_t>((n.FileFlags & 0xFF) | ((n.FileFlags >> 24) & 0xFF));
        i.Detail.DateText = NtfsDateText(n.Modified);
        i.Detail.TimeText = NtfsTimeText(n.Modified);
        i.Detail.Time = n.Modified;
        i.Detail.Location = static_cast<std::uint32_t>(n.Record);
        i.Detail.Size = static_cast<double>(n.DataSize);
        return i;
    };

    std::vector<NtfsFolderItem> items;
    for (std::uint64_t record : order) {
        const Group& g = groups[record];
        const std::size_t pairs = std::min(g.Short.size(), g.Long.size());
        for (std::size_t i = 0; i < pairs; ++i) {
            NtfsFolderItem it = item(*g.Short[i], ShortNameCapitals(g.Short[i]->Name));
            it.LongName = g.Long[i]->Name;
            it.HasLongName = true;
            items.push_back(std::move(it));
        }
        for (std::size_t i = pairs; i < g.Short.size(); ++i)
            items.push_back(item(*g.Short[i], ShortNameCapitals(g.Short[i]->Name)));
        for (std::size_t i = pairs; i < g.Long.size(); ++i) items.push_back(item(*g.Long[i], g.Long[i]->Name));
        for (const NtfsIndexName* n : g.Alone) {
            if (n->NameSpace != NameSpaceWin32AndDos) {
                items.push_back(item(*n, n->Name));
                continue;
            }
            // One name for both name spaces: its capitals are the 8.3 name the listing shows; the
            // name as stored, small letters included, is the one a restored file gets.
            NtfsFolderItem it = item(*n, ShortNameCapitals(n->Name));
            if (it.ShortName != n->Name) it.Detail.StoredName = n->Name;
            items.push_back(std::move(it));
        }
    }
    return items;
}

bool ReadNtfsFolder(const NtfsVolume& volume, std::uint64_t folder, std::vector<NtfsFolderItem>& items) {
    std::vector<NtfsIndexName> names;
    const bool ok = ReadNtfsFolderNames(volume, folder, names);
    items = PairFolderNames(names);
    return ok;
}

}  // namespace zelvorin
