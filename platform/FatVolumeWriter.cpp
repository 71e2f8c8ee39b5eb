// Our small FAT16 writer for the volume file calls: files and folders by 8.3 name or long name
// (with long-name slots and their checksum), replacing a file frees its clusters, attributes
// and the three times, folders with their "." and ".." slots. The volume is reached through its
// physical drive, opened exclusively for the life of the call or the open file, so every write
// passes the write fence of the operation that makes it.
//
// A file or folder is named by its long name, or by its 8.3 name when it has no long name: a
// file whose 8.3 name is only the alias of a long name is never taken for another file of that
// 8.3 name. A new name gets a short alias of its own that no other file holds.
//
// Writes go in the order that leaves the volume whole when one of them fails: a file's data
// first, then the FAT copies, then its folder slot. Both FATs are kept equal: when the write of
// one copy fails, the copies already written get back the table they held before. A folder that
// grows has its new cluster zeroed and taken in the FATs before a slot in it is written. A change
// of names (a rename, a replacement, a deletion) writes the folder's changed sectors and then the
// FATs; when any of those writes fails, the sectors already written get back what they held, so
// every name keeps the file it had, whole.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <set>

#include "formats/FatDirectorySlot.h"
#include "formats/FatEntries.h"
#include "formats/Le.h"
#include "platform/VolumeFileSystem.h"
#include "platform/VolumeFiles.h"

namespace zelvorin::platform {
namespace {

constexpr std::uint32_t SectorBytes = 512;
constexpr std::size_t SlotBytes = 32;
constexpr std::size_t MaxFolderSlots = 65536;  // a folder may not grow beyond this

// A folder: the fixed root area or a cluster chain.
struct Folder {
    bool Root = true;
    std::uint16_t FirstCluster = 0;
};

// A folder's slots read whole, with the sector of each 512 bytes, for writing back.
struct FolderImage {
    Folder Where;
    std::vector<std::uint8_t> Bytes;
    std::vector<std::uint8_t> Disk;      // the same bytes as the disk holds them
    std::vector<std::uint64_t> Sectors;  // partition-relative
    std::uint16_t LastCluster = 0;       // the last cluster read of a folder's chain (0: the root)
    std::size_t SlotCount() const { return Bytes.size() / SlotBytes; }
    FatDirectorySlot& Slot(std::size_t n) { return RecordAt<FatDirectorySlot>(Bytes.data(), n * SlotBytes); }
};

// Where a name was found: its short slot and the long-name slots before it.
struct FoundName {
    std::size_t Slot = 0;
    std::size_t FirstLongSlot = 0;  // == Slot without long-name slots
};

// "EDIT.COM" -> "EDIT    COM"; false when the name is not a valid 8.3 name in capitals.
bool PackShortName(const std::string& name, std::uint8_t packed[11]) {
    std::memset(packed, ' ', 11);
    if (!IsUpperShortName(name)) return false;
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::memcpy(packed, base.data(), base.size());
    std::memcpy(packed + 8, ext.data(), ext.size());
    if (packed[0] == 0xE5) packed[0] = 0x05;
    return true;
}

std::string UnpackShortName(const FatDirectorySlot& slot) {
    std::string base(reinterpret_cast<const char*>(slot.BaseName), 8);
    std::string ext(reinterpret_cast<const char*>(slot.Extension), 3);
    if (!base.empty() && base[0] == 0x05) base[0] = char(0xE5);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

std::uint8_t LongNameChecksum(const std::uint8_t* shortName) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + shortName[i]);
    return sum;
}

// The long-name slots of a name, last piece first (as they lie before the short slot).
std::vector<FatLongNameSlot> LongNameSlots(const std::string& name, std::uint8_t checksum) {
    std::vector<std::uint16_t> units;
    for (const char c : name) units.push_back(static_cast<unsigned char>(c));
    const std::size_t count = (units.size() + 12) / 13;
    units.push_back(0);
    units.resize(count * 13, 0xFFFF);
    if (name.size() % 13 == 0) units.resize(count * 13);  // a name filling its last slot has no end mark
    std::vector<FatLongNameSlot> slots(count);
    for (std::size_t k = 0; k < count; ++k) {
        FatLongNameSlot& s = slots[count - 1 - k];
        std::memset(&s, 0, sizeof s);
        s.Order = static_cast<std::uint8_t>((k + 1) | (k + 1 == count ? 0x40 : 0));
        s.Attribute = AttributeLongName;
        s.Checksum = checksum;
        const std::uint16_t* u = &units[k * 13];
        for (int i = 0; i < 5; ++i) s.Chars1[i].set(u[i]);
        for (int i = 0; i < 6; ++i) s.Chars2[i].set(u[5 + i]);
        for (int i = 0; i < 2; ++i) s.Chars3[i].set(u[11 + i]);
    }
    return slots;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

class FatVolume;

class FatFile : public VolumeFile {
public:
    FatFile(std::unique_ptr<FatVolume> volume, FolderImage folder, std::size_t slot, bool isFolder);
    ~FatFile() override;
    bool Write(const void* buffer, std::uint32_t bytes, std::uint32_t& error) override;
    bool SetTimes(const std::uint64_t* creation, const std::uint64_t* lastAccess, const std::uint64_t* lastWrite,
                  std::uint32_t& error) override;
    bool Flush(std::uint32_t& error) override;
    bool Close(std::uint32_t& error) override;

private:
    bool WriteTail(std::uint32_t& error);
    bool Fail();
    std::unique_ptr<FatVolume> volume_;
    FolderImage folder_;
    std::size_t slot_;
    bool isFolder_;
    std::uint16_t first_ = 0;
    std::uint16_t last_ = 0;
    std::uint32_t size_ = 0;
    std::vector<std::uint8_t> tail_;  // bytes of the last cluster not yet written
    bool closed_ = false;
    bool failed_ = false;  // a write failed: the file keeps what its slot last said
};

class FatVolume : public VolumeFileSystem {
public:
    ~FatVolume() override {
        std::uint32_t error = 0;
        if (device_ != INVALID_HANDLE_VALUE) {
            WriteFats(error);
            FlushFileBuffers(device_);
            CloseHandle(device_);
        }
    }

    bool Mount(int physicalDrive, std::uint64_t firstSector, std::uint64_t sectorCount, std::uint32_t& error) {
        device_ = platform::CreateFileA("\\\\.\\PhysicalDrive" + std::to_string(physicalDrive),
                                        GENERIC_READ | GENERIC_WRITE, 0, 0);
        if (device_ == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return false;
        }
        base_ = firstSector;
        std::vector<std::uint8_t> boot(SectorBytes);
        if (!ReadSectors(0, 1, boot.data(), error)) return false;
        const std::uint8_t* b = boot.data();
        const unsigned bytesPerSector = b[11] | (b[12] << 8);
        spc_ = b[13];
        const unsigned reserved = b[14] | (b[15] << 8);
        fatCount_ = b[16];
        const unsigned rootEntries = b[17] | (b[18] << 8);
        std::uint64_t total = b[19] | (b[20] << 8);
        spf_ = b[22] | (b[23] << 8);
        if (total == 0)
            total = std::uint64_t(b[32]) | (std::uint64_t(b[33]) << 8) | (std::uint64_t(b[34]) << 16) |
                    (std::uint64_t(b[35]) << 24);
        error = ERROR_NOT_SUPPORTED;
        if (bytesPerSector != SectorBytes || spc_ == 0 || (spc_ & (spc_ - 1)) != 0 || reserved == 0 || fatCount_ == 0 ||
            fatCount_ > 4 || spf_ == 0 || rootEntries == 0 || total > sectorCount)
            return false;
        fatSector_ = reserved;
        rootSector_ = fatSector_ + std::uint64_t(fatCount_) * spf_;
        rootSectors_ = (rootEntries * SlotBytes + SectorBytes - 1) / SectorBytes;
        dataSector_ = rootSector_ + rootSectors_;
        if (dataSector_ >= total) return false;
        const std::uint64_t clusters = (total - dataSector_) / spc_;
        if (clusters < 4085 || clusters >= 65525 || clusters + 2 > std::uint64_t(spf_) * 256) return false;
        clusterLimit_ = static_cast<std::uint32_t>(clusters + 2);
        std::vector<std::uint8_t> fatBytes(std::size_t(spf_) * SectorBytes);
        if (!ReadSectors(fatSector_, spf_, fatBytes.data(), error)) return false;
        fat_.resize(clusterLimit_);
        for (std::uint32_t c = 0; c < clusterLimit_; ++c)
            fat_[c] = std::uint16_t(fatBytes[2 * c] | (fatBytes[2 * c + 1] << 8));
        committed_ = std::move(fatBytes);
        error = 0;
        return true;
    }

    std::unique_ptr<VolumeFile> Open(const VolumePath& path, bool folder, std::uint32_t& error) override;
    bool SetAttributes(const VolumePath& path, std::uint32_t attributes, std::uint32_t& error) override {
        FolderImage image;
        FoundName found;
        if (!Locate(path, image, found, error)) return false;
        FatDirectorySlot& s = image.Slot(found.Slot);
        const std::uint8_t kept = s.Attribute & AttributeFolder;
        s.Attribute = static_cast<std::uint8_t>(
            kept | (attributes & (AttributeReadOnly | AttributeHidden | AttributeSystem | AttributeArchive)));
        return WriteSlots(image, found.Slot, found.Slot + 1, error);
    }
    std::uint32_t GetAttributes(const VolumePath& path, std::uint32_t& error) override {
        FolderImage image;
        FoundName found;
        if (!Locate(path, image, found, error)) return INVALID_FILE_ATTRIBUTES;
        return image.Slot(found.Slot).Attribute & 0x37;
    }
    bool Rename(const VolumePath& from, const std::string& to, bool replace, std::uint32_t& error) override;
    bool CreateFolder(const VolumePath& path, std::uint32_t& error) override;
    bool Delete(const VolumePath& path, std::uint32_t& error) override;

    // --- used by the open file ---
    std::uint32_t ClusterBytes() const { return spc_ * SectorBytes; }
    bool AllocateAfter(std::uint16_t previous, std::uint16_t& cluster, std::uint32_t& error) {
        for (std::uint32_t k = 0; k + 2 < clusterLimit_; ++k) {
            const std::uint32_t c = 2 + (hint_ - 2 + k) % (clusterLimit_ - 2);
            if (fat_[c] != 0) continue;
            fat_[c] = FatEndOfChain;
            if (previous != 0) fat_[previous] = static_cast<std::uint16_t>(c);
            hint_ = c + 1 < clusterLimit_ ? c + 1 : 2;
            fatDirty_ = true;
            cluster = static_cast<std::uint16_t>(c);
            return true;
        }
        error = ERROR_DISK_FULL;
        return false;
    }
    bool WriteCluster(std::uint16_t cluster, const std::uint8_t* data, std::uint32_t& error) {
        return WriteSectors(ClusterSector(cluster), spc_, data, error);
    }
    bool WriteSlots(FolderImage& image, std::size_t from, std::size_t to, std::uint32_t& error) {
        const std::size_t firstSector = from * SlotBytes / SectorBytes;
        const std::size_t lastSector = (to * SlotBytes - 1) / SectorBytes;
        for (std::size_t k = firstSector; k <= lastSector; ++k) {
            if (!WriteSectors(image.Sectors[k], 1, image.Bytes.data() + k * SectorBytes, error)) return false;
            if (image.Disk.size() == image.Bytes.size())
                std::copy_n(image.Bytes.begin() + std::ptrdiff_t(k * SectorBytes), SectorBytes,
                            image.Disk.begin() + std::ptrdiff_t(k * SectorBytes));
        }
        return true;
    }
    void FreeChain(std::uint16_t first) {
        // The chain is walked whole before any of its entries is cleared.
        std::vector<std::uint32_t> chain;
        (void)WalkFatChain(fat_, first, clusterLimit_, [&](std::uint32_t c) {
            chain.push_back(c);
            return true;
        });
        for (std::uint32_t c : chain) fat_[c] = FatFree;
        if (!chain.empty()) fatDirty_ = true;
    }
    // Writes the table to every FAT copy. When a copy cannot be written, the copies written
    // before it get the table as it was on the disk, and the table in memory goes back to that
    // too, so that the copies stay equal and nothing refers to clusters the disk does not show
    // as taken.
    bool WriteFats(std::uint32_t& error) {
        if (!fatDirty_) return true;
        std::vector<std::uint8_t> bytes = committed_;
        for (std::uint32_t c = 0; c < clusterLimit_; ++c) {
            bytes[2 * c] = std::uint8_t(fat_[c]);
            bytes[2 * c + 1] = std::uint8_t(fat_[c] >> 8);
        }
        fatDirty_ = false;
        if (bytes == committed_) return true;
        for (unsigned k = 0; k < fatCount_; ++k) {
            if (WriteSectors(fatSector_ + std::uint64_t(k) * spf_, spf_, bytes.data(), error)) continue;
            std::uint32_t ignored = 0;
            for (unsigned back = 0; back <= k; ++back)  // the copy whose write failed may be half written
                WriteSectors(fatSector_ + std::uint64_t(back) * spf_, spf_, committed_.data(), ignored);
            DiscardFatChanges();
            return false;
        }
        committed_ = std::move(bytes);
        return FlushFileBuffers(device_) || (error = GetLastError(), false);
    }
    // The table in memory as the disk holds it.
    void DiscardFatChanges() {
        for (std::uint32_t c = 0; c < clusterLimit_; ++c)
            fat_[c] = std::uint16_t(committed_[2 * c] | (committed_[2 * c + 1] << 8));
        fatDirty_ = false;
    }

private:
    std::uint64_t ClusterSector(std::uint32_t cluster) const { return dataSector_ + std::uint64_t(cluster - 2) * spc_; }
    bool ReadSectors(std::uint64_t sector, std::uint32_t count, std::uint8_t* data, std::uint32_t& error) {
        const std::uint64_t offset = (base_ + sector) * SectorBytes;
        SetFilePointer(device_, static_cast<std::int32_t>(offset & 0xFFFFFFFFu),
                       static_cast<std::int32_t>(offset >> 32));
        if (!ReadFile(device_, data, count * SectorBytes, nullptr)) {
            error = GetLastError();
            return false;
        }
        return true;
    }
    bool WriteSectors(std::uint64_t sector, std::uint32_t count, const std::uint8_t* data, std::uint32_t& error) {
        const std::uint64_t offset = (base_ + sector) * SectorBytes;
        SetFilePointer(device_, static_cast<std::int32_t>(offset & 0xFFFFFFFFu),
                       static_cast<std::int32_t>(offset >> 32));
        if (!WriteFile(device_, data, count * SectorBytes, nullptr)) {
            error = GetLastError();
            return false;
        }
        return true;
    }

    bool ReadFolder(const Folder& where, FolderImage& image, std::uint32_t& error) {
        image = FolderImage{};
        image.Where = where;
        if (where.Root) {
            image.Bytes.resize(std::size_t(rootSectors_) * SectorBytes);
            if (!ReadSectors(rootSector_, rootSectors_, image.Bytes.data(), error)) return false;
            for (std::uint32_t k = 0; k < rootSectors_; ++k) image.Sectors.push_back(rootSector_ + k);
            image.Disk = image.Bytes;
            return true;
        }
        // A chain that comes back to a cluster it passed ends there: no sector is listed twice.
        std::set<std::uint32_t> seen;
        bool readFailed = false;
        (void)WalkFatChain(fat_, where.FirstCluster, clusterLimit_, [&](std::uint32_t c) {
            if (!seen.insert(c).second || image.Bytes.size() >= MaxFolderSlots * SlotBytes) return false;
            const std::size_t at = image.Bytes.size();
            image.Bytes.resize(at + ClusterBytes());
            if (!ReadSectors(ClusterSector(c), spc_, image.Bytes.data() + at, error)) {
                readFailed = true;
                return false;
            }
            for (std::uint32_t k = 0; k < spc_; ++k) image.Sectors.push_back(ClusterSector(c) + k);
            image.LastCluster = static_cast<std::uint16_t>(c);
            return true;
        });
        if (readFailed) return false;
        if (image.Bytes.empty()) {
            error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        image.Disk = image.Bytes;
        return true;
    }

    // Writes the folder's sectors that differ from what the disk holds, in order. When one write
    // fails, the sectors written before it (and it) get back what they held, and the image's
    // bytes go back to the disk's: the folder is as it was.
    bool CommitFolder(FolderImage& image, std::uint32_t& error) {
        std::vector<std::size_t> written;
        for (std::size_t k = 0; k < image.Sectors.size(); ++k) {
            if (SectorSame(image.Bytes, image.Disk, k)) continue;
            written.push_back(k);
            if (WriteSectors(image.Sectors[k], 1, image.Bytes.data() + k * SectorBytes, error)) continue;
            PutBack(image, image.Disk, written);
            image.Bytes = image.Disk;
            return false;
        }
        image.Disk = image.Bytes;
        return true;
    }
    // Writes the folder sectors that changed, then gives the chain at `freed` back (none for 0):
    // when the FATs cannot be written, the folder gets back what it held (`was`), so no slot is
    // left naming clusters the FATs no longer give it.
    // `was` is taken by value: the commit makes the image's disk bytes the new ones.
    bool CommitFolderFreeing(FolderImage& image, const std::vector<std::uint8_t> was, std::uint16_t freed,
                             std::uint32_t& error) {
        if (!CommitFolder(image, error)) return false;
        FreeChain(freed);
        if (WriteFats(error)) return true;
        RevertFolder(image, was);
        return false;
    }
    // Puts the folder's sectors back to `was` (what they held before the last CommitFolder), for
    // a change whose FAT write failed after its folder was written.
    void RevertFolder(FolderImage& image, const std::vector<std::uint8_t>& was) {
        std::vector<std::size_t> changed;
        for (std::size_t k = 0; k < image.Sectors.size(); ++k)
            if (!SectorSame(was, image.Disk, k)) changed.push_back(k);
        PutBack(image, was, changed);
        image.Disk = was;
        image.Bytes = was;
    }
    static bool SectorSame(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t k) {
        const std::size_t at = k * SectorBytes;
        return std::equal(a.begin() + std::ptrdiff_t(at), a.begin() + std::ptrdiff_t(at + SectorBytes),
                          b.begin() + std::ptrdiff_t(at));
    }
    void PutBack(FolderImage& image, const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& sectors) {
        std::uint32_t ignored = 0;
        for (auto k = sectors.rbegin(); k != sectors.rend(); ++k)
            WriteSectors(image.Sectors[*k], 1, bytes.data() + *k * SectorBytes, ignored);
    }

    // The long name whose slots end right before slot n, checked against the short slot's
    // checksum; empty when there is none. firstLong is where its slots begin.
    std::string LongNameBefore(FolderImage& image, std::size_t n, std::size_t& firstLong) {
        firstLong = n;
        const std::uint8_t sum = LongNameChecksum(image.Slot(n).BaseName);
        std::string name;
        std::size_t k = n;
        for (int order = 1; k > 0 && order <= 20; ++order) {
            const FatLongNameSlot& l = RecordAt<FatLongNameSlot>(image.Bytes.data(), (k - 1) * SlotBytes);
            if (l.Attribute != AttributeLongName || (l.Order & 0x1F) != order || l.Checksum != sum || l.Order == 0xE5)
                return firstLong == n ? std::string() : name;
            std::uint16_t u[13];
            for (int i = 0; i < 5; ++i) u[i] = l.Chars1[i].get();
            for (int i = 0; i < 6; ++i) u[5 + i] = l.Chars2[i].get();
            for (int i = 0; i < 2; ++i) u[11 + i] = l.Chars3[i].get();
            for (const std::uint16_t unit : u) {
                if (unit == 0) break;
                name += unit < 0x100 ? static_cast<char>(unit) : '_';
            }
            --k;
            if (l.Order & 0x40) {
                firstLong = k;
                return name;
            }
        }
        return std::string();
    }

    // The slot whose name is `name`: with byNameOnly, its long name, or its 8.3 name when it has
    // no long name (the item a path names); otherwise also a slot holding `name` as the short
    // alias of its long name (any name taken).
    bool FindName(FolderImage& image, const std::string& name, FoundName& found, bool byNameOnly = false) {
        for (std::size_t n = 0; n < image.SlotCount(); ++n) {
            FatDirectorySlot& s = image.Slot(n);
            if (s.BaseName[0] == SlotFree) break;
            if (s.BaseName[0] == SlotDeleted || s.IsLongNameSlot() || (s.Attribute & AttributeVolumeLabel)) continue;
            std::size_t firstLong = n;
            const std::string longName = LongNameBefore(image, n, firstLong);
            const bool shortMatches = (longName.empty() || !byNameOnly) && SameIgnoringCase(UnpackShortName(s), name);
            if (shortMatches || (!longName.empty() && SameIgnoringCase(longName, name))) {
                found.Slot = n;
                found.FirstLongSlot = firstLong;
                return true;
            }
        }
        return false;
    }

    // The folder that holds the last name of the path.
    bool ParentFolder(const VolumePath& path, FolderImage& image, std::uint32_t& error) {
        Folder where;
        if (!ReadFolder(where, image, error)) return false;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            FoundName found;
            if (!FindName(image, path[i], found) || !(image.Slot(found.Slot).Attribute & AttributeFolder)) {
                error = ERROR_PATH_NOT_FOUND;
                return false;
            }
            where = Folder{false, image.Slot(found.Slot).FirstCluster.get()};
            if (!ReadFolder(where, image, error)) return false;
        }
        return true;
    }

    bool Locate(const VolumePath& path, FolderImage& image, FoundName& found, std::uint32_t& error) {
        if (!ParentFolder(path, image, error)) return false;
        if (!FindName(image, path.back(), found, true)) {
            error = ERROR_FILE_NOT_FOUND;
            return false;
        }
        return true;
    }

    // A run of `count` free or deleted slots, growing a cluster folder when it has none; false
    // when the root area is full or the disk is.
    bool FreeRun(FolderImage& image, std::size_t count, std::size_t& at, std::uint32_t& error) {
        std::size_t run = 0;
        for (std::size_t n = 0; n < image.SlotCount(); ++n) {
            const std::uint8_t first = image.Slot(n).BaseName[0];
            if (first == SlotFree) {
                // Everything after the first never-used slot is free as well.
                if (n - run + count <= image.SlotCount()) {
                    at = n - run;
                    return true;
                }
                break;
            }
            run = first == SlotDeleted ? run + 1 : 0;
            if (run == count) {
                at = n + 1 - count;
                return true;
            }
        }
        if (image.Where.Root || image.SlotCount() + ClusterBytes() / SlotBytes > MaxFolderSlots) {
            error = ERROR_DISK_FULL;
            return false;
        }
        // Grow the folder by zeroed clusters until the run fits.
        std::size_t tailFree = 0;
        for (std::size_t n = image.SlotCount(); n > 0; --n) {
            const std::uint8_t first = image.Slot(n - 1).BaseName[0];
            if (first != SlotFree && first != SlotDeleted) break;
            ++tailFree;
        }
        // The folder grows after the last cluster it was read from, so the new slots lie in
        // clusters of its image even when a damaged chain loops back on itself.
        std::uint16_t last = image.LastCluster;
        // Each new cluster is zeroed on the disk and then taken and linked in both FATs, before
        // any slot in it is written: a failure after this leaves the folder one empty cluster
        // longer, never naming a cluster the FATs do not give it.
        while (tailFree < count) {
            std::uint16_t fresh = 0;
            if (!AllocateAfter(last, fresh, error)) return false;
            std::vector<std::uint8_t> zeros(ClusterBytes(), 0);
            if (!WriteCluster(fresh, zeros.data(), error) || !WriteFats(error)) {
                DiscardFatChanges();
                return false;
            }
            image.Bytes.insert(image.Bytes.end(), zeros.begin(), zeros.end());
            image.Disk.insert(image.Disk.end(), zeros.begin(), zeros.end());
            for (std::uint32_t k = 0; k < spc_; ++k) image.Sectors.push_back(ClusterSector(fresh) + k);
            tailFree += ClusterBytes() / SlotBytes;
            last = fresh;
        }
        at = image.SlotCount() - tailFree;
        return true;
    }

    // Every name of the folder in capitals: 8.3 names and long names of the live slots.
    std::set<std::string> TakenNames(FolderImage& image) {
        std::set<std::string> names;
        for (std::size_t n = 0; n < image.SlotCount(); ++n) {
            FatDirectorySlot& s = image.Slot(n);
            if (s.BaseName[0] == SlotFree) break;
            if (s.BaseName[0] == SlotDeleted || s.IsLongNameSlot() || (s.Attribute & AttributeVolumeLabel)) continue;
            std::size_t firstLong = n;
            const std::string longName = LongNameBefore(image, n, firstLong);
            names.insert(UpperCase(UnpackShortName(s)));
            if (!longName.empty()) names.insert(UpperCase(longName));
        }
        return names;
    }

    // A short name for a long one that no name of this folder holds; the folder's names are
    // gathered once, so trying one "~n" after another stays cheap in a full folder.
    bool MakeShortName(const std::set<std::string>& taken, const std::string& longName, std::uint8_t packed[11]) {
        const std::string alias = MakeShortAlias(longName, false, [&](const std::string& candidate) {
            return !PackShortName(candidate, packed) || taken.count(UpperCase(candidate)) != 0;
        });
        return !alias.empty() && PackShortName(alias, packed);
    }

    // Places a new name for `slot` in the folder image, whose bytes give everything but the
    // name: an 8.3 name in capitals that no other file holds is the slot's name alone; any other
    // name goes into long-name slots, exactly as given, with a short alias that no other file
    // holds (the name in capitals where that is a free 8.3 name, else its first letters and
    // "~n"). Only a cluster the folder grows by is written here; CommitFolder writes the name.
    bool PlaceName(FolderImage& image, const std::string& name, FatDirectorySlot slot, std::size_t& placed,
                   std::uint32_t& error) {
        std::uint8_t packed[11];
        const std::set<std::string> taken = TakenNames(image);
        const bool plainShort = PackShortName(name, packed) && taken.count(UpperCase(name)) == 0;
        if (!plainShort && (!PackShortName(UpperCase(name), packed) || taken.count(UpperCase(name)) != 0) &&
            !MakeShortName(taken, name, packed)) {
            error = ERROR_ALREADY_EXISTS;
            return false;
        }
        std::memcpy(slot.BaseName, packed, 8);
        std::memcpy(slot.Extension, packed + 8, 3);
        slot.ExtraAttribute = 0;
        const std::vector<FatLongNameSlot> longSlots =
            plainShort ? std::vector<FatLongNameSlot>{} : LongNameSlots(name, LongNameChecksum(packed));
        std::size_t at = 0;
        if (!FreeRun(image, longSlots.size() + 1, at, error)) return false;
        for (std::size_t k = 0; k < longSlots.size(); ++k)
            std::memcpy(image.Bytes.data() + (at + k) * SlotBytes, &longSlots[k], SlotBytes);
        placed = at + longSlots.size();
        std::memcpy(image.Bytes.data() + placed * SlotBytes, &slot, SlotBytes);
        return true;
    }

    // Places the name and writes it.
    bool AddName(FolderImage& image, const std::string& name, FatDirectorySlot slot, std::size_t& placed,
                 std::uint32_t& error) {
        if (PlaceName(image, name, slot, placed, error) && CommitFolder(image, error)) return true;
        image.Bytes = image.Disk;
        return false;
    }

    // Marks a name's slots deleted in the folder image (not yet on the disk).
    static void MarkDeleted(FolderImage& image, const FoundName& found) {
        for (std::size_t n = found.FirstLongSlot; n <= found.Slot; ++n) image.Slot(n).BaseName[0] = SlotDeleted;
    }

    friend class FatFile;
    Handle device_ = INVALID_HANDLE_VALUE;
    std::uint64_t base_ = 0;
    std::uint32_t spc_ = 0;
    unsigned fatCount_ = 0;
    std::uint32_t spf_ = 0;
    std::uint64_t fatSector_ = 0, rootSector_ = 0, dataSector_ = 0;
    std::uint32_t rootSectors_ = 0;
    std::uint32_t clusterLimit_ = 0;
    std::uint32_t hint_ = 2;
    std::vector<std::uint16_t> fat_;
    std::vector<std::uint8_t> committed_;  // the first FAT as the disk holds it
    bool fatDirty_ = false;

public:
    // Opens the named slot for the file object, which takes the volume with it.
    static std::unique_ptr<VolumeFile> OpenIn(std::unique_ptr<FatVolume> self, const VolumePath& path, bool folder,
                                              std::uint32_t& error);
    // The slot's times from local fields (FAT keeps local time).
    static void SetSlotTimes(FatDirectorySlot& s, const std::uint64_t* creation, const std::uint64_t* lastAccess,
                             const std::uint64_t* lastWrite) {
        auto date = [](const LocalFields& f) {
            const int year = std::clamp(f.Year, 1980, 2107);
            return static_cast<std::uint16_t>(((year - 1980) << 9) | (f.Month << 5) | f.Day);
        };
        auto time = [](const LocalFields& f) {
            return static_cast<std::uint16_t>((f.Hour << 11) | (f.Minute << 5) | (f.Second / 2));
        };
        if (creation) {
            const LocalFields f = LocalFieldsOf(*creation);
            s.CreateDate.set(date(f));
            s.CreateTime.set(time(f));
            s.CreateTenths = static_cast<std::uint8_t>((f.Second % 2) * 100 + f.Hundredths);
        }
        if (lastAccess) s.AccessDate.set(date(LocalFieldsOf(*lastAccess)));
        if (lastWrite) {
            const LocalFields f = LocalFieldsOf(*lastWrite);
            s.Date.set(date(f));
            s.Time.set(time(f));
        }
    }
    static std::uint64_t NowFileTime();
};

std::uint64_t FatVolume::NowFileTime() { return std::uint64_t(std::time(nullptr) + 11644473600LL) * 10000000ULL; }

// The volume object is handed to the file it opens; for one-shot calls the wrapper below owns it.
std::unique_ptr<VolumeFile> FatVolume::Open(const VolumePath&, bool, std::uint32_t& error) {
    error = ERROR_NOT_SUPPORTED;
    return nullptr;
}

std::unique_ptr<VolumeFile> FatVolume::OpenIn(std::unique_ptr<FatVolume> self, const VolumePath& path, bool folder,
                                              std::uint32_t& error) {
    FolderImage image;
    if (!self->ParentFolder(path, image, error)) return nullptr;
    FoundName found;
    const bool exists = self->FindName(image, path.back(), found, true);
    if (folder) {
        if (!exists || !(image.Slot(found.Slot).Attribute & AttributeFolder)) {
            error = ERROR_PATH_NOT_FOUND;
            return nullptr;
        }
        return std::make_unique<FatFile>(std::move(self), std::move(image), found.Slot, true);
    }
    if (exists) {
        FatDirectorySlot& s = image.Slot(found.Slot);
        if (s.Attribute & (AttributeFolder | AttributeReadOnly)) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        // Replacing: the old data's clusters are freed, the slot and its names stay. The slot is
        // emptied first and the FATs then free the clusters; a failed FAT write gives the slot
        // its data back.
        const std::uint16_t old = s.FirstCluster.get();
        s.FirstCluster.set(0);
        s.Size.set(0);
        s.Attribute = static_cast<std::uint8_t>(s.Attribute | AttributeArchive);
        if (!self->CommitFolderFreeing(image, image.Disk, old, error)) return nullptr;
        return std::make_unique<FatFile>(std::move(self), std::move(image), found.Slot, false);
    }
    FatDirectorySlot slot{};
    slot.Attribute = AttributeArchive;
    const std::uint64_t now = NowFileTime();
    SetSlotTimes(slot, &now, &now, &now);
    std::size_t placed = 0;
    if (!self->AddName(image, path.back(), slot, placed, error)) return nullptr;
    return std::make_unique<FatFile>(std::move(self), std::move(image), placed, false);
}

bool FatVolume::Rename(const VolumePath& from, const std::string& to, bool replace, std::uint32_t& error) {
    FolderImage image;
    FoundName found;
    if (!Locate(from, image, found, error)) return false;
    FoundName target;
    const bool other = FindName(image, to, target, true) && target.Slot != found.Slot;
    std::uint16_t freed = 0;
    if (other) {
        const FatDirectorySlot& t = image.Slot(target.Slot);
        if (!replace) {
            error = ERROR_ALREADY_EXISTS;
            return false;
        }
        if (t.Attribute & (AttributeFolder | AttributeReadOnly)) {
            error = ERROR_ACCESS_DENIED;
            return false;
        }
        freed = t.FirstCluster.get();
    }
    // The slots of the old name, and of the file replaced, are marked free in the image before
    // the new name is placed, so that it may reuse them and its alias is chosen among the names
    // that remain; one pass then writes the folder sectors that changed, and the FATs give the
    // replaced file's clusters back. When any of these writes fails, the folder gets back what
    // it held: both files keep their names and their data.
    const FatDirectorySlot slot = image.Slot(found.Slot);
    MarkDeleted(image, found);
    if (other) MarkDeleted(image, target);
    std::size_t placed = 0;
    if (!PlaceName(image, to, slot, placed, error)) return false;
    // The replaced file's clusters are given back only once no slot refers to them.
    return CommitFolderFreeing(image, image.Disk, freed, error);
}

bool FatVolume::Delete(const VolumePath& path, std::uint32_t& error) {
    FolderImage image;
    FoundName found;
    if (!Locate(path, image, found, error)) return false;
    const FatDirectorySlot& s = image.Slot(found.Slot);
    if (s.Attribute & (AttributeFolder | AttributeReadOnly)) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    const std::uint16_t first = s.FirstCluster.get();
    const std::vector<std::uint8_t> was = image.Disk;
    MarkDeleted(image, found);
    // A file whose clusters cannot be given back keeps its name and data.
    return CommitFolderFreeing(image, was, first, error);
}

bool FatVolume::CreateFolder(const VolumePath& path, std::uint32_t& error) {
    FolderImage image;
    if (!ParentFolder(path, image, error)) return false;
    FoundName found;
    if (FindName(image, path.back(), found, true)) {
        error = ERROR_ALREADY_EXISTS;
        return false;
    }
    std::uint16_t cluster = 0;
    if (!AllocateAfter(0, cluster, error)) return false;
    const std::uint64_t now = NowFileTime();
    FatDirectorySlot slot{};
    slot.Attribute = AttributeFolder;
    SetSlotTimes(slot, &now, &now, &now);
    slot.FirstCluster.set(cluster);
    std::vector<std::uint8_t> contents(ClusterBytes(), 0);
    FatDirectorySlot dot = slot;
    std::memset(dot.BaseName, ' ', 11);
    dot.BaseName[0] = '.';
    FatDirectorySlot dotdot = dot;
    dotdot.BaseName[1] = '.';
    dotdot.FirstCluster.set(image.Where.Root ? 0 : image.Where.FirstCluster);
    std::memcpy(contents.data(), &dot, SlotBytes);
    std::memcpy(contents.data() + SlotBytes, &dotdot, SlotBytes);
    // The folder's cluster is written and taken in the FATs before a slot names it.
    if (!WriteCluster(cluster, contents.data(), error) || !WriteFats(error)) {
        DiscardFatChanges();
        return false;
    }
    // A folder the parent grew for is in the FATs already: after the name is written nothing is
    // left to write. A name that cannot be written gives the folder's cluster back.
    std::size_t placed = 0;
    if (!AddName(image, path.back(), slot, placed, error)) {
        DiscardFatChanges();
        FreeChain(cluster);
        std::uint32_t ignored = 0;
        WriteFats(ignored);
        return false;
    }
    return WriteFats(error);
}

FatFile::FatFile(std::unique_ptr<FatVolume> volume, FolderImage folder, std::size_t slot, bool isFolder)
    : volume_(std::move(volume)), folder_(std::move(folder)), slot_(slot), isFolder_(isFolder) {}

FatFile::~FatFile() {
    std::uint32_t error = 0;
    if (!closed_) Close(error);
}

bool FatFile::Write(const void* buffer, std::uint32_t bytes, std::uint32_t& error) {
    if (isFolder_ || failed_) {
        error = isFolder_ ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
        return false;
    }
    if (std::uint64_t(size_) + bytes > 0xFFFFFFFFull) {  // a FAT file ends below 4 GB
        error = ERROR_DISK_FULL;
        return false;
    }
    const std::uint32_t clusterBytes = volume_->ClusterBytes();
    const std::uint8_t* data = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < bytes) {
        if (tail_.empty() && size_ % clusterBytes == 0) {
            std::uint16_t fresh = 0;
            if (!volume_->AllocateAfter(last_, fresh, error)) return Fail();
            if (first_ == 0) first_ = fresh;
            last_ = fresh;
        }
        const std::uint32_t n = std::min(bytes - done, clusterBytes - std::uint32_t(tail_.size()));
        tail_.insert(tail_.end(), data + done, data + done + n);
        done += n;
        size_ += n;
        if (tail_.size() == clusterBytes) {
            if (!volume_->WriteCluster(last_, tail_.data(), error)) return Fail();
            tail_.clear();
        }
    }
    return true;
}

// A failed write: the clusters the file took are given back in the table in memory (the disk's
// table never showed them), and the file stays as its slot last said.
bool FatFile::Fail() {
    failed_ = true;
    volume_->DiscardFatChanges();
    return false;
}

// Data, then the FAT copies, then the slot: a failure before the slot leaves the slot and the
// table as they were, and a failed slot write gives the clusters back again.
bool FatFile::WriteTail(std::uint32_t& error) {
    if (failed_) {
        error = ERROR_WRITE_FAULT;
        return false;
    }
    FatDirectorySlot& s = folder_.Slot(slot_);
    if (!isFolder_) {
        if (!tail_.empty()) {
            std::vector<std::uint8_t> cluster(volume_->ClusterBytes(), 0);
            std::copy(tail_.begin(), tail_.end(), cluster.begin());
            if (!volume_->WriteCluster(last_, cluster.data(), error)) return Fail();
            // The tail stays buffered: later writes continue the same cluster.
        }
        if (!volume_->WriteFats(error)) return Fail();
        const FatDirectorySlot before = s;
        s.FirstCluster.set(first_);
        s.Size.set(size_);
        if (!volume_->WriteSlots(folder_, slot_, slot_ + 1, error)) {
            s = before;
            std::uint32_t ignored = 0;
            if (first_ != before.FirstCluster.get()) volume_->FreeChain(first_);
            volume_->WriteFats(ignored);
            failed_ = true;
            return false;
        }
        return true;
    }
    return volume_->WriteSlots(folder_, slot_, slot_ + 1, error) && volume_->WriteFats(error);
}

bool FatFile::SetTimes(const std::uint64_t* creation, const std::uint64_t* lastAccess, const std::uint64_t* lastWrite,
                       std::uint32_t& error) {
    if (failed_) {
        error = ERROR_WRITE_FAULT;
        return false;
    }
    FatVolume::SetSlotTimes(folder_.Slot(slot_), creation, lastAccess, lastWrite);
    return volume_->WriteSlots(folder_, slot_, slot_ + 1, error);
}

bool FatFile::Flush(std::uint32_t& error) { return WriteTail(error); }

bool FatFile::Close(std::uint32_t& error) {
    closed_ = true;
    const bool written = WriteTail(error);
    if (!written) volume_->DiscardFatChanges();
    volume_.reset();  // writes the FATs and lets the disk go
    return written;
}

}  // namespace

std::unique_ptr<VolumeFileSystem> OpenFatVolume(int physicalDrive, std::uint64_t firstSector, std::uint64_t sectorCount,
                                                std::uint32_t& error) {
    auto volume = std::make_unique<FatVolume>();
    if (!volume->Mount(physicalDrive, firstSector, sectorCount, error)) return nullptr;
    return std::make_unique<VolumeCalls<FatVolume>>(std::move(volume));
}

}  // namespace zelvorin::platform
