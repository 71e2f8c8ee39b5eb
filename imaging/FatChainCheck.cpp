#include "imaging/FatChainCheck.h"

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "filesys/FatDirectorySlot.h"
#include "filesys/FatImages.h"
#include "filesys/ListingText.h"

namespace zelvorin {

std::vector<WalkEntry> WalkEntries;
std::vector<std::uint8_t> ClusterClaimed;

namespace {

constexpr int ChainStepLimit = 65535;

bool IsChainLink(std::uint16_t value) { return value > 1 && value < FatBad; }

// Follows the chain of an entry, claiming its clusters. A cluster claimed before marks the
// entry cross-linked (a loop revisits its own cluster); a link that leaves the FAT marks it
// too, as a damaged chain cannot be copied faithfully.
void ClaimChain(WalkEntry& entry) {
    std::uint32_t cluster = entry.FirstCluster;
    for (int step = 0; step < ChainStepLimit; ++step) {
        if (cluster >= SourceFat.size() || cluster >= ClusterClaimed.size()) {
            entry.Mark = WalkCrossLinked;
            return;
        }
        if (ClusterClaimed[cluster]) {
            if (entry.Mark != WalkCrossLinked) entry.SharedCluster = cluster;
            entry.Mark = WalkCrossLinked;
        }
        ClusterClaimed[cluster] = 1;
        const std::uint16_t next = SourceFat[cluster];
        if (!IsChainLink(next)) return;
        cluster = next;
    }
    entry.SharedCluster = 0;
}

bool ChainContains(std::uint32_t first, std::uint32_t wanted) {
    std::uint32_t cluster = first;
    for (int step = 0; step < ChainStepLimit && cluster < SourceFat.size(); ++step) {
        if (cluster == wanted) return true;
        const std::uint16_t next = SourceFat[cluster];
        if (!IsChainLink(next)) return false;
        cluster = next;
    }
    return false;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Scans one buffer of directory slots; returns the number of folders found.
int ScanSlots(const std::vector<std::uint8_t>& buffer, const std::string& path, std::uint32_t folder) {
    int folders = 0;
    for (std::size_t offset = 0; offset + 32 <= buffer.size(); offset += 32) {
        const std::uint8_t* raw = buffer.data() + offset;
        const auto& slot = RecordAt<FatDirectorySlot>(raw);
        if (slot.BaseName[0] == SlotFree) break;
        if (slot.BaseName[0] == '.' && (slot.BaseName[1] == ' ' || slot.BaseName[1] == '.')) continue;
        if (slot.FirstCluster.get() == 0 || slot.BaseName[0] == SlotDeleted ||
            (slot.Attribute & AttributeVolumeLabel))
            continue;
        WalkEntry e;
        e.Path = path;
        e.Name = WalkNameText(raw);
        e.Attribute = slot.Attribute;
        const std::uint16_t date = slot.Date.get(), time = slot.Time.get();
        e.DateText = FormatDateText(date & 0x1F, (date >> 5) & 0x0F, 1980 + (date >> 9));
        e.TimeText = FormatTimeText(time >> 11, (time >> 5) & 0x3F);
        e.Size = slot.Size.get();
        e.FirstCluster = slot.FirstCluster.get();
        e.Folder = folder;
        ClaimChain(e);
        if (e.Attribute & AttributeFolder) ++folders;
        WalkEntries.push_back(std::move(e));
    }
    return folders;
}

}  // namespace

std::string WalkNameText(const std::uint8_t* slot) {
    std::string base(reinterpret_cast<const char*>(slot), 8);
    std::string ext(reinterpret_cast<const char*>(slot) + 8, 3);
    std::string name = TrimRight(base);
    if (!TrimRight(ext).empty()) name += "." + TrimRight(ext);
    name.resize(12, ' ');
    return name;
}

void CheckFatChains() {
    WalkEntries.clear();
    const LogicalDrive& d = LogicalDrives[CurDrive];
    const std::string root = std::string(1, DriveLetter(CurDrive)) + ":\\";
    std::vector<std::uint8_t> buffer(std::size_t(d.RootDirSectors) * 512, 0);
    ReadSectorsAt(SourceHandle, d.RootSector, buffer, d.RootDirSectors);
    int folders = ScanSlots(buffer, root, 0);

    // Breadth first, level by level; a folder already claimed elsewhere is cross-linked and
    // never entered, so the walk cannot revisit a folder.
    std::size_t levelStart = 0;
    buffer.assign(std::size_t(d.SectorsPerCluster) * 512, 0);
    while (folders > 0 && d.SectorsPerCluster > 0) {
        const std::size_t levelEnd = WalkEntries.size();
        folders = 0;
        for (std::size_t i = levelStart; i < levelEnd; ++i) {
            if (!(WalkEntries[i].Attribute & AttributeFolder) || WalkEntries[i].Mark == WalkCrossLinked) continue;
            const std::string path = WalkEntries[i].Path + TrimRight(WalkEntries[i].Name) + "\\";
            const std::uint32_t folder = WalkEntries[i].FirstCluster;
            std::uint32_t cluster = folder;
            for (int step = 0; step < ChainStepLimit && cluster >= 2 && cluster < SourceFat.size(); ++step) {
                std::fill(buffer.begin(), buffer.end(), 0);
                ReadSectorsAt(SourceHandle, d.DataSector + std::uint64_t(cluster - 2) * d.SectorsPerCluster,
                              buffer, d.SectorsPerCluster);
                folders += ScanSlots(buffer, path, folder);
                const std::uint16_t next = SourceFat[cluster];
                if (!IsChainLink(next)) break;
                cluster = next;
            }
        }
        levelStart = levelEnd;
    }

    std::vector<bool> listed(WalkEntries.size(), false);
    for (std::size_t i = 0; i < WalkEntries.size(); ++i) {
        if (WalkEntries[i].Mark != WalkCrossLinked || listed[i]) continue;
        FileErrorList.push_back(WalkEntries[i]);
        listed[i] = true;
        const std::uint32_t shared = WalkEntries[i].SharedCluster;
        if (shared == 0) continue;
        // The entry that claimed the shared cluster first is in error too.
        for (std::size_t j = 0; j < WalkEntries.size(); ++j) {
            if (!ChainContains(WalkEntries[j].FirstCluster, shared)) continue;
            WalkEntries[j].Mark = WalkCrossLinked;
            if (!listed[j]) {
                FileErrorList.push_back(WalkEntries[j]);
                listed[j] = true;
            }
            break;
        }
    }
    WalkEntries.clear();
}

}  // namespace zelvorin
