// NTFS volumes for the volume file calls, written through libntfs-3g. The library reaches the
// volume through a device of our own: reads and writes at the partition's offset inside its
// physical drive, which is opened exclusively through DeviceIo for as long as the volume is
// mounted, so every write passes the write fence of the operation that makes it. Transfers that
// do not cover whole sectors are read, patched and written back whole.
#include "platform/NtfsFileData.h"
#include "platform/VolumeFileSystem.h"
#include "platform/VolumeFiles.h"

#ifdef ZELVORIN_HAVE_NTFS3G
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

extern "C" {
#include <ntfs-3g/types.h>
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/device.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/index.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/layout.h>
#include <ntfs-3g/volume.h>
}

namespace zelvorin::platform {
namespace {

constexpr std::int64_t SectorBytes = 512;
constexpr std::uint32_t SettableAttributes = 0x27;  // read-only, hidden, system, archive

struct ShimDevice {
    Handle Device = INVALID_HANDLE_VALUE;
    const VolumeSectorReader* Reader = nullptr;  // instead of Device: a volume read only
    std::int64_t Base = 0;                       // byte offset of the partition in its physical drive
    std::int64_t Size = 0;                       // bytes of the partition
    std::int64_t Position = 0;
};

ShimDevice& Shim(ntfs_device* dev) { return *static_cast<ShimDevice*>(dev->d_private); }

bool TransferSectors(ShimDevice& s, std::int64_t first, std::int64_t count, std::uint8_t* data, bool write) {
    if (s.Reader) return !write && (*s.Reader)(std::uint64_t(first), std::uint32_t(count), data);
    const std::uint64_t offset = std::uint64_t(s.Base + first * SectorBytes);
    SetFilePointer(s.Device, static_cast<std::int32_t>(offset & 0xFFFFFFFFu), static_cast<std::int32_t>(offset >> 32));
    const std::uint32_t bytes = static_cast<std::uint32_t>(count * SectorBytes);
    return write ? WriteFile(s.Device, data, bytes, nullptr) : ReadFile(s.Device, data, bytes, nullptr);
}

int ShimOpen(ntfs_device* dev, int) {
    NDevSetOpen(dev);
    return 0;
}
int ShimClose(ntfs_device* dev) {
    NDevClearOpen(dev);
    return 0;
}
s64 ShimSeek(ntfs_device* dev, s64 offset, int whence) {
    ShimDevice& s = Shim(dev);
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.Position : s.Size;
    if (base + offset < 0) {
        errno = EINVAL;
        return -1;
    }
    s.Position = base + offset;
    return s.Position;
}
s64 ShimPread(ntfs_device* dev, void* buffer, s64 count, s64 offset) {
    ShimDevice& s = Shim(dev);
    if (offset < 0 || count < 0) {
        errno = EINVAL;
        return -1;
    }
    count = std::min<s64>(count, std::max<s64>(s.Size - offset, 0));
    if (count == 0) return 0;
    const std::int64_t first = offset / SectorBytes;
    const std::int64_t last = (offset + count - 1) / SectorBytes;
    std::vector<std::uint8_t> sectors(std::size_t(last - first + 1) * SectorBytes);
    if (!TransferSectors(s, first, last - first + 1, sectors.data(), false)) {
        errno = EIO;
        return -1;
    }
    std::memcpy(buffer, sectors.data() + (offset - first * SectorBytes), std::size_t(count));
    return count;
}
s64 ShimPwrite(ntfs_device* dev, const void* buffer, s64 count, s64 offset) {
    ShimDevice& s = Shim(dev);
    if (offset < 0 || count < 0 || offset + count > s.Size) {
        errno = offset + count > s.Size ? ENOSPC : EINVAL;
        return -1;
    }
    if (count == 0) return 0;
    const std::int64_t first = offset / SectorBytes;
    const std::int64_t last = (offset + count - 1) / SectorBytes;
    std::vector<std::uint8_t> sectors(std::size_t(last - first + 1) * SectorBytes);
    const std::int64_t head = offset - first * SectorBytes;
    // Partly covered sectors at either end keep the bytes around the transfer.
    if ((head != 0 || (offset + count) % SectorBytes != 0) &&
        !TransferSectors(s, first, last - first + 1, sectors.data(), false)) {
        errno = EIO;
        return -1;
    }
    std::memcpy(sectors.data() + head, buffer, std::size_t(count));
    if (!TransferSectors(s, first, last - first + 1, sectors.data(), true)) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
        return -1;
    }
    NDevSetDirty(dev);
    return count;
}
s64 ShimRead(ntfs_device* dev, void* buffer, s64 count) {
    const s64 n = ShimPread(dev, buffer, count, Shim(dev).Position);
    if (n > 0) Shim(dev).Position += n;
    return n;
}
s64 ShimWrite(ntfs_device* dev, const void* buffer, s64 count) {
    const s64 n = ShimPwrite(dev, buffer, count, Shim(dev).Position);
    if (n > 0) Shim(dev).Position += n;
    return n;
}
int ShimSync(ntfs_device* dev) {
    if (!FlushFileBuffers(Shim(dev).Device)) {
        errno = EIO;
        return -1;
    }
    NDevClearDirty(dev);
    return 0;
}
int ShimStat(ntfs_device* dev, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0600;
    st->st_size = Shim(dev).Size;
    return 0;
}
int ShimIoctl(ntfs_device*, unsigned long, void*) {
    errno = EOPNOTSUPP;
    return -1;
}

ntfs_device_operations ShimOperations = {ShimOpen,  ShimClose,  ShimSeek, ShimRead, ShimWrite,
                                         ShimPread, ShimPwrite, ShimSync, ShimStat, ShimIoctl};

// A name of the system's ANSI code page as the volume's 16-bit characters.
std::vector<ntfschar> VolumeName(const std::string& name) {
    std::vector<ntfschar> units;
    for (const char c : name) units.push_back(cpu_to_le16(static_cast<unsigned char>(c)));
    return units;
}

// Hands each name record (FILE_NAME attribute) of NI to `visit`, in the record's order, until
// `visit` answers true. The attribute stays valid for the call, so `visit` may change it.
template <typename Visit>
void VisitFileNames(ntfs_inode* ni, Visit visit) {
    ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
    if (!ctx) return;
    while (!ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx)) {
        auto* fn =
            reinterpret_cast<FILE_NAME_ATTR*>(reinterpret_cast<u8*>(ctx->attr) + le16_to_cpu(ctx->attr->value_offset));
        if (visit(fn)) break;
    }
    ntfs_attr_put_search_ctx(ctx);
}

// Whether the name record is NAME (as stored, case included) in folder DIR.
bool IsNameIn(const FILE_NAME_ATTR* fn, const ntfs_inode* dir, const std::vector<ntfschar>& name) {
    return MREF_LE(fn->parent_directory) == dir->mft_no && fn->file_name_length == name.size() &&
           std::memcmp(fn->file_name, name.data(), name.size() * sizeof(ntfschar)) == 0;
}

// Puts NI's name NAME in folder DIR into a name space, in its record and in the folder's index.
bool SetNameSpace(ntfs_inode* ni, ntfs_inode* dir, const std::vector<ntfschar>& name, FILE_NAME_TYPE_FLAGS space) {
    bool done = false;
    VisitFileNames(ni, [&](FILE_NAME_ATTR* fn) {
        if (!IsNameIn(fn, dir, name)) return false;
        if (ntfs_index_context* icx = ntfs_index_ctx_get(dir, NTFS_INDEX_I30, 4)) {
            if (!ntfs_index_lookup(fn, sizeof(FILE_NAME_ATTR), icx) && icx->data) {
                reinterpret_cast<FILE_NAME_ATTR*>(icx->data)->file_name_type = space;
                fn->file_name_type = space;
                ntfs_inode_mark_dirty(ni);
                ntfs_index_entry_mark_dirty(icx);
                done = true;
            }
            ntfs_index_ctx_put(icx);
        }
        return true;
    });
    return done;
}

// A name of a folder's index as the folder listing gives it (DOS names are left out).
struct IndexedName {
    std::vector<ntfschar> Name;
    int NameType = 0;
    u64 Record = 0;
};

struct NameSearch {
    ntfs_volume* Volume = nullptr;
    const std::vector<ntfschar>* Wanted = nullptr;  // null: collect every name
    std::vector<IndexedName> Found;
};

int CollectName(void* context, const ntfschar* name, const int length, const int type, const s64, const MFT_REF mref,
                const unsigned) {
    auto& search = *static_cast<NameSearch*>(context);
    const bool dots =
        (length == 1 || length == 2) && name[0] == cpu_to_le16('.') && name[length - 1] == cpu_to_le16('.');
    if (MREF(mref) < FILE_first_user || dots) return 0;  // the volume's own files, "." and ".."
    if (search.Wanted && !ntfs_names_are_equal(name, std::size_t(length), search.Wanted->data(), search.Wanted->size(),
                                               IGNORE_CASE, search.Volume->upcase, search.Volume->upcase_len))
        return 0;
    search.Found.push_back({std::vector<ntfschar>(name, name + length), type, MREF(mref)});
    // A folder holds a name once; the first one found is the one.
    return search.Wanted ? 1 : (search.Found.size() >= 256 ? 1 : 0);
}

// The name record NI has in folder DIR, as stored (case included), other than its DOS name;
// with `like`, the one equal to it without regard to case. False when it has none.
bool StoredName(ntfs_inode* ni, ntfs_inode* dir, const std::vector<ntfschar>* like, std::vector<ntfschar>& stored) {
    bool found = false;
    VisitFileNames(ni, [&](const FILE_NAME_ATTR* fn) {
        if (MREF_LE(fn->parent_directory) != dir->mft_no || fn->file_name_type == FILE_NAME_DOS) return false;
        std::vector<ntfschar> name(fn->file_name_length);
        std::memcpy(name.data(), reinterpret_cast<const u8*>(fn) + offsetof(FILE_NAME_ATTR, file_name),
                    name.size() * sizeof(ntfschar));
        if (like && !ntfs_names_are_equal(name.data(), name.size(), like->data(), like->size(), IGNORE_CASE,
                                          dir->vol->upcase, dir->vol->upcase_len))
            return false;
        stored = std::move(name);
        found = true;
        return true;
    });
    return found;
}

// The file whose name (its long name, or its only name) is `name` in folder DIR: a file that
// holds it only as its DOS name is not it. The name as stored, with its case, comes back in
// `stored` (the folder listing gives names in small letters when case is ignored).
// `listed` tells whether the folder's index names it at all: a name whose record cannot be read
// (left so by a write that failed) is listed, yet not found.
bool FindByName(ntfs_inode* dir, const std::vector<ntfschar>& name, u64& record, std::vector<ntfschar>& stored,
                bool* listed = nullptr) {
    NameSearch search;
    search.Volume = dir->vol;
    search.Wanted = &name;
    s64 position = 0;
    // The search stops at the first match, so a listing that failed found nothing: the folder
    // could not be asked, which is not the name's absence (callers then say the folder is damaged).
    const bool readFailed = ntfs_readdir(dir, &position, &search, CollectName) != 0 && search.Found.empty();
    if (listed) *listed = readFailed || !search.Found.empty();
    if (search.Found.empty()) return false;
    record = search.Found.front().Record;
    ntfs_inode* ni = ntfs_inode_open(dir->vol, record);
    if (!ni) return false;
    const bool found = StoredName(ni, dir, &name, stored);
    ntfs_inode_close(ni);
    return found;
}

bool NeedsNoShortName(const std::vector<ntfschar>& name) {
    std::string text;
    for (const ntfschar u : name) {
        const unsigned unit = le16_to_cpu(u);
        if (unit > 0x7F) return false;
        text += char(unit);
    }
    return IsUpperShortName(text);
}

// Whether record NI carries a DOS name in folder DIR. A file with names in several folders (hard
// links) may have a DOS name in one of them only: a DOS name in another folder says nothing of
// the names in this one.
bool HasDosName(ntfs_inode* ni, ntfs_inode* dir) {
    bool found = false;
    VisitFileNames(ni, [&](const FILE_NAME_ATTR* fn) {
        found = fn->file_name_type == FILE_NAME_DOS && MREF_LE(fn->parent_directory) == dir->mft_no;
        return found;
    });
    return found;
}

// The library deletes a long (WIN32) name only together with its DOS name; a long name without
// one, as newer systems write them, is first put into the POSIX name space, where it stands
// alone, so that it can be deleted.
void PrepareNameForDelete(ntfs_inode* ni, ntfs_inode* dir, const std::vector<ntfschar>& name) {
    if (HasDosName(ni, dir)) return;
    bool win32 = false;
    VisitFileNames(ni, [&](const FILE_NAME_ATTR* fn) {
        if (!IsNameIn(fn, dir, name)) return false;
        win32 = fn->file_name_type == FILE_NAME_WIN32;
        return true;
    });
    if (win32) SetNameSpace(ni, dir, name, FILE_NAME_POSIX);
}

// Deletes NI's name NAME (as stored) in folder DIR, with its DOS name. The library closes both
// inodes in every case.
bool DeleteName(ntfs_inode* ni, ntfs_inode* dir, const std::vector<ntfschar>& name) {
    PrepareNameForDelete(ni, dir, name);
    return ntfs_delete(ni->vol, nullptr, ni, dir, name.data(), u8(name.size())) == 0;
}

// Whether the files of folder DIR were given DOS names: the first file whose long name is not
// an 8.3 name tells. Undecided: nothing in the folder tells.
enum class ShortNameHabit { Made, NotMade, Undecided };
ShortNameHabit FolderShortNameHabit(ntfs_inode* dir) {
    NameSearch search;
    search.Volume = dir->vol;
    s64 position = 0;
    ntfs_readdir(dir, &position, &search, CollectName);
    for (const IndexedName& n : search.Found) {
        if (n.NameType == FILE_NAME_WIN32_AND_DOS) continue;  // an 8.3 name, which needs no other
        ntfs_inode* ni = ntfs_inode_open(dir->vol, n.Record);
        if (!ni) continue;
        std::vector<ntfschar> stored;
        const bool named = StoredName(ni, dir, nullptr, stored);
        const bool dos = HasDosName(ni, dir);
        ntfs_inode_close(ni);
        if (!named || NeedsNoShortName(stored)) continue;
        return dos ? ShortNameHabit::Made : ShortNameHabit::NotMade;
    }
    return ShortNameHabit::Undecided;
}

// Writes times (any may be null) and, when given, the DOS attributes into the standard
// information and every file name of the record, so that closing the inode copies them to the
// folder index instead of taking the clock.
bool SetTimesAndAttributes(ntfs_inode* ni, const std::uint64_t* creation, const std::uint64_t* access,
                           const std::uint64_t* write, const std::uint32_t* attributes) {
    ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
    if (!ctx) return false;
    const le32 keep = cpu_to_le32(~SettableAttributes);
    const le32 attrs = cpu_to_le32(attributes ? (*attributes & SettableAttributes) : 0);
    bool found = false;
    if (!ntfs_attr_lookup(AT_STANDARD_INFORMATION, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx)) {
        auto* si = reinterpret_cast<STANDARD_INFORMATION*>(reinterpret_cast<u8*>(ctx->attr) +
                                                           le16_to_cpu(ctx->attr->value_offset));
        if (creation) si->creation_time = ni->creation_time = cpu_to_sle64(s64(*creation));
        if (write) si->last_data_change_time = ni->last_data_change_time = cpu_to_sle64(s64(*write));
        if (access) si->last_access_time = ni->last_access_time = cpu_to_sle64(s64(*access));
        if (attributes) {
            ni->flags = static_cast<FILE_ATTR_FLAGS>((ni->flags & keep) | attrs);
            si->file_attributes = static_cast<FILE_ATTR_FLAGS>((si->file_attributes & keep) | attrs);
        }
        found = true;
    }
    ntfs_attr_reinit_search_ctx(ctx);
    while (found && !ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx)) {
        auto* fn =
            reinterpret_cast<FILE_NAME_ATTR*>(reinterpret_cast<u8*>(ctx->attr) + le16_to_cpu(ctx->attr->value_offset));
        fn->creation_time = ni->creation_time;
        fn->last_data_change_time = ni->last_data_change_time;
        fn->last_access_time = ni->last_access_time;
        fn->last_mft_change_time = ni->last_mft_change_time;
        if (attributes) fn->file_attributes = static_cast<FILE_ATTR_FLAGS>((fn->file_attributes & keep) | attrs);
    }
    ntfs_attr_put_search_ctx(ctx);
    if (found) {
        set_nino_flag(ni, TimesSet);
        NInoFileNameSetDirty(ni);
        ntfs_inode_mark_dirty(ni);
    }
    return found;
}

class NtfsVolumeCalls;

class NtfsFile : public VolumeFile {
public:
    NtfsFile(std::unique_ptr<NtfsVolumeCalls> volume, ntfs_inode* dir, ntfs_inode* ni, ntfs_attr* data)
        : volume_(std::move(volume)), dir_(dir), ni_(ni), data_(data) {}
    ~NtfsFile() override {
        std::uint32_t error = 0;
        Close(error);
    }
    bool Write(const void* buffer, std::uint32_t bytes, std::uint32_t& error) override {
        if (!data_) {
            error = ERROR_ACCESS_DENIED;
            return false;
        }
        std::uint32_t done = 0;
        while (done < bytes) {
            const s64 n = ntfs_attr_pwrite(data_, position_, bytes - done, static_cast<const u8*>(buffer) + done);
            if (n <= 0) {
                error = n < 0 ? ErrorOfErrno(errno) : ERROR_WRITE_FAULT;
                return false;
            }
            done += std::uint32_t(n);
            position_ += n;
        }
        return true;
    }
    bool SetTimes(const std::uint64_t* creation, const std::uint64_t* lastAccess, const std::uint64_t* lastWrite,
                  std::uint32_t& error) override {
        if (SetTimesAndAttributes(ni_, creation, lastAccess, lastWrite, nullptr)) return true;
        error = ErrorOfErrno(errno);
        return false;
    }
    bool Flush(std::uint32_t& error) override {
        // The folder first: the file's entry in its index, new when the file was created, is
        // what the file's own sync updates.
        if (ntfs_inode_sync(dir_) == 0 && ntfs_inode_sync(ni_) == 0) return true;
        error = ErrorOfErrno(errno);
        return false;
    }
    bool Close(std::uint32_t& error) override;

private:
    std::unique_ptr<NtfsVolumeCalls> volume_;
    ntfs_inode* dir_;
    ntfs_inode* ni_;
    ntfs_attr* data_;
    s64 position_ = 0;
};

class NtfsVolumeCalls : public VolumeFileSystem {
public:
    ~NtfsVolumeCalls() override {
        if (volume_)
            ntfs_umount(volume_, FALSE);  // frees the device as well
        else if (device_)
            ntfs_device_free(device_);
        if (shim_.Device != INVALID_HANDLE_VALUE) {
            FlushFileBuffers(shim_.Device);
            CloseHandle(shim_.Device);
        }
    }

    bool Mount(int physicalDrive, std::uint64_t firstSector, std::uint64_t sectorCount, std::uint32_t& error) {
        shim_.Device = platform::CreateFileA("\\\\.\\PhysicalDrive" + std::to_string(physicalDrive),
                                             GENERIC_READ | GENERIC_WRITE, 0, 0);
        if (shim_.Device == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return false;
        }
        shim_.Base = std::int64_t(firstSector) * SectorBytes;
        shim_.Size = std::int64_t(sectorCount) * SectorBytes;
        const std::string name = "PhysicalDrive" + std::to_string(physicalDrive);
        device_ = ntfs_device_alloc(name.c_str(), 0, &ShimOperations, &shim_);
        if (!device_) {
            error = ERROR_NOT_SUPPORTED;
            return false;
        }
        volume_ = ntfs_device_mount(device_, NTFS_MNT_EXCLUSIVE);
        if (!volume_) {
            error = ERROR_NOT_SUPPORTED;
            return false;
        }
        // Names are found without regard to case, as on the system that owns the volume.
        ntfs_set_ignore_case(volume_);
        return true;
    }

    std::unique_ptr<VolumeFile> Open(const VolumePath&, bool, std::uint32_t& error) override {
        error = ERROR_NOT_SUPPORTED;  // opened through OpenIn, which hands the volume to the file
        return nullptr;
    }
    static std::unique_ptr<VolumeFile> OpenIn(std::unique_ptr<NtfsVolumeCalls> self, const VolumePath& path,
                                              bool folder, std::uint32_t& error) {
        ntfs_inode* dir = self->OpenFolder(path, path.size() - 1, error);
        if (!dir) return nullptr;
        const std::vector<ntfschar> name = VolumeName(path.back());
        u64 found = 0;
        std::vector<ntfschar> stored;
        bool listed = false;
        ntfs_inode* ni =
            FindByName(dir, name, found, stored, &listed) ? ntfs_inode_open(self->volume_, found) : nullptr;
        if (!ni && listed) {
            // The folder could not be listed, or names the file with a record that cannot be
            // read: creating it would give the folder the name twice.
            ntfs_inode_close(dir);
            error = ERROR_FILE_CORRUPT;
            return nullptr;
        }
        const bool isFolder = ni && (ni->mrec->flags & MFT_RECORD_IS_DIRECTORY);
        if (folder) {
            if (!ni || !isFolder) {
                if (ni) ntfs_inode_close(ni);
                ntfs_inode_close(dir);
                error = ERROR_PATH_NOT_FOUND;
                return nullptr;
            }
            return std::make_unique<NtfsFile>(std::move(self), dir, ni, nullptr);
        }
        if (ni && (isFolder || (ni->flags & FILE_ATTR_READONLY))) {
            ntfs_inode_close(ni);
            ntfs_inode_close(dir);
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        if (!ni) {
            if (name.size() > 255 ||
                !(ni = ntfs_create(dir, const_cpu_to_le32(0), name.data(), u8(name.size()), S_IFREG))) {
                error = ErrorOfErrno(errno);
                ntfs_inode_close(dir);
                return nullptr;
            }
        }
        ntfs_attr* data = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
        if (!data || ntfs_attr_truncate(data, 0) != 0) {
            error = ErrorOfErrno(errno);
            if (data) ntfs_attr_close(data);
            ntfs_inode_close_in_dir(ni, dir);
            ntfs_inode_close(dir);
            return nullptr;
        }
        return std::make_unique<NtfsFile>(std::move(self), dir, ni, data);
    }

    bool SetAttributes(const VolumePath& path, std::uint32_t attributes, std::uint32_t& error) override {
        ntfs_inode* ni = OpenItem(path, error);
        if (!ni) return false;
        const bool done = SetTimesAndAttributes(ni, nullptr, nullptr, nullptr, &attributes);
        if (!done) error = ErrorOfErrno(errno);
        return ntfs_inode_close(ni) == 0 && done;
    }
    std::uint32_t GetAttributes(const VolumePath& path, std::uint32_t& error) override {
        ntfs_inode* ni = OpenItem(path, error);
        if (!ni) return INVALID_FILE_ATTRIBUTES;
        std::uint32_t attributes = le32_to_cpu(ni->flags) & SettableAttributes;
        if (ni->mrec->flags & MFT_RECORD_IS_DIRECTORY) attributes |= FILE_ATTRIBUTE_DIRECTORY;
        ntfs_inode_close(ni);
        return attributes;
    }

    // The file gets the new name exactly as given. Where the volume gives its files DOS names
    // (as the folder, or else the root, shows), a long name that is not itself an 8.3 name gets
    // a DOS name no other file of the folder holds; on a volume without them it stays alone. A
    // file replaced is first moved aside under a spare name, and only deleted once the renamed
    // file holds the name, so that a failure on the way puts it back.
    bool Rename(const VolumePath& from, const std::string& to, bool replace, std::uint32_t& error) override {
        ntfs_inode* dir = OpenFolder(from, from.size() - 1, error);
        if (!dir) return false;
        const u64 folderRecord = dir->mft_no;
        ntfs_inode_close(dir);
        return RenameIn(folderRecord, from.back(), to, replace, error);
    }

    std::string RenameLeftover() const override { return leftover_; }

    bool Delete(const VolumePath& path, std::uint32_t& error) override {
        ntfs_inode* dir = OpenFolder(path, path.size() - 1, error);
        if (!dir) return false;
        u64 record = 0;
        std::vector<ntfschar> stored;
        bool listed = false;
        ntfs_inode* ni = FindByName(dir, VolumeName(path.back()), record, stored, &listed)
                             ? ntfs_inode_open(volume_, record)
                             : nullptr;
        if (!ni || (ni->mrec->flags & MFT_RECORD_IS_DIRECTORY) || (ni->flags & FILE_ATTR_READONLY)) {
            error = ni ? ERROR_ACCESS_DENIED : listed ? ERROR_FILE_CORRUPT : ERROR_FILE_NOT_FOUND;
            if (ni) ntfs_inode_close(ni);
            ntfs_inode_close(dir);
            return false;
        }
        if (DeleteName(ni, dir, stored)) return true;
        error = ErrorOfErrno(errno);
        return false;
    }

    bool CreateFolder(const VolumePath& path, std::uint32_t& error) override {
        ntfs_inode* dir = OpenFolder(path, path.size() - 1, error);
        if (!dir) return false;
        const std::vector<ntfschar> name = VolumeName(path.back());
        bool done = false;
        u64 taken = 0;
        std::vector<ntfschar> stored;
        bool listed = false;
        if (FindByName(dir, name, taken, stored, &listed)) {
            error = ERROR_ALREADY_EXISTS;
        } else if (listed) {
            error = ERROR_FILE_CORRUPT;  // the folder could not be asked: the name may be there
        } else if (name.size() > 255) {
            error = ERROR_INVALID_NAME;
        } else if (ntfs_inode* ni = ntfs_create(dir, const_cpu_to_le32(0), name.data(), u8(name.size()), S_IFDIR)) {
            // An 8.3 name in capitals is both the long and the DOS name, as NT makes it.
            if (IsUpperShortName(path.back())) SetNameSpace(ni, dir, name, FILE_NAME_WIN32_AND_DOS);
            done = ntfs_inode_close_in_dir(ni, dir) == 0;
            if (!done) error = ErrorOfErrno(errno);
        } else {
            error = ErrorOfErrno(errno);
        }
        ntfs_inode_close(dir);
        return done;
    }

private:
    // The library's calls that change a folder's index close the folder's inode, and one inode
    // must never be open twice: the folder is therefore named by its record and opened afresh
    // for each of them.

    // The file of folder `folderRecord` named `name` (its long or only name): its record and the
    // name as stored. False when it is not found; `unknown` then tells whether the folder could
    // not be asked (not opened, not listed, or the name's record unreadable), which is no
    // absence: a writer that took it for one would give the folder the name twice.
    bool FindIn(u64 folderRecord, const std::vector<ntfschar>& name, u64& record, std::vector<ntfschar>& stored,
                bool& unknown) {
        unknown = false;
        ntfs_inode* dir = ntfs_inode_open(volume_, folderRecord);
        if (!dir) return (unknown = true, false);
        bool listed = false;
        const bool found = FindByName(dir, name, record, stored, &listed);
        ntfs_inode_close(dir);
        unknown = !found && listed;
        return found;
    }
    // The record holding `name` under any of its names (a DOS name too), or u64(-1) when no name
    // of the folder is it; `unknown` is set when the folder could not be asked.
    u64 AnyNameIn(u64 folderRecord, const std::vector<ntfschar>& name, bool& unknown) {
        unknown = false;
        ntfs_inode* dir = ntfs_inode_open(volume_, folderRecord);
        if (!dir) return (unknown = true, u64(-1));
        errno = 0;
        const u64 found = ntfs_inode_lookup_by_name(dir, name.data(), int(name.size()));
        unknown = found == u64(-1) && errno != ENOENT;
        ntfs_inode_close(dir);
        return found == u64(-1) ? found : MREF(found);
    }

    // Gives record `record` of the folder the name `to` in place of `from` (both as stored).
    bool Relink(u64 folderRecord, u64 record, const std::vector<ntfschar>& from, const std::vector<ntfschar>& to) {
        ntfs_inode* dir = ntfs_inode_open(volume_, folderRecord);
        ntfs_inode* ni = dir ? ntfs_inode_open(volume_, record) : nullptr;
        if (!ni || ntfs_link(ni, dir, to.data(), u8(to.size())) != 0) {
            if (ni) ntfs_inode_close(ni);
            if (dir) ntfs_inode_close(dir);
            return false;
        }
        return DeleteName(ni, dir, from);
    }

    // Deletes the file of the folder named `name` (as stored).
    bool DeleteIn(u64 folderRecord, u64 record, const std::vector<ntfschar>& name) {
        ntfs_inode* dir = ntfs_inode_open(volume_, folderRecord);
        ntfs_inode* ni = dir ? ntfs_inode_open(volume_, record) : nullptr;
        if (!ni) {
            if (dir) ntfs_inode_close(dir);
            return false;
        }
        return DeleteName(ni, dir, name);
    }

    // A name for a file moved aside that no name of the folder holds.
    std::vector<ntfschar> SpareName(u64 folderRecord) {
        for (int n = 1; n < 100000; ++n) {
            const std::vector<ntfschar> name = VolumeName("~ZLVOLD" + std::to_string(n) + ".TMP");
            bool unknown = false;
            const u64 holder = AnyNameIn(folderRecord, name, unknown);
            if (unknown) return {};
            if (holder == u64(-1)) return name;
        }
        return {};
    }

    // Makes file `record` hold `name` and not `aside` again after a relink between the two
    // failed part-way (the library links the new name before it deletes the old one). A name
    // that cannot be settled is kept as the leftover, so that the caller names it.
    void SettleAside(u64 folderRecord, u64 record, const std::vector<ntfschar>& name,
                     const std::vector<ntfschar>& aside) {
        u64 holder = 0;
        std::vector<ntfschar> stored;
        bool nameUnknown = false, asideUnknown = false;
        const bool named = FindIn(folderRecord, name, holder, stored, nameUnknown) && holder == record;
        const bool asideHeld = AnyNameIn(folderRecord, aside, asideUnknown) == record;
        if (nameUnknown || asideUnknown) {
            // The folder cannot tell which names the file holds: nothing more is linked into it.
            leftover_ = NameText(aside);
            return;
        }
        if (!asideHeld) return;
        if (named ? DeleteIn(folderRecord, record, aside) : Relink(folderRecord, record, aside, name)) return;
        leftover_ = NameText(aside);
    }

    static std::string NameText(const std::vector<ntfschar>& name) {
        std::string text;
        for (const ntfschar u : name) text += static_cast<char>(le16_to_cpu(u) & 0xFF);
        return text;
    }

    bool RenameIn(u64 folderRecord, const std::string& fromName, const std::string& toName, bool replace,
                  std::uint32_t& error) {
        leftover_.clear();
        const std::vector<ntfschar> newName = VolumeName(toName);
        u64 source = 0;
        u64 target = 0;
        std::vector<ntfschar> oldName;
        std::vector<ntfschar> targetName;
        bool unknown = false;
        if (!FindIn(folderRecord, VolumeName(fromName), source, oldName, unknown)) {
            error = unknown ? ERROR_FILE_CORRUPT : ERROR_FILE_NOT_FOUND;
            return false;
        }
        if (newName.size() > 255) {
            error = ERROR_INVALID_NAME;
            return false;
        }
        const bool named = FindIn(folderRecord, newName, target, targetName, unknown);
        const bool other = named && target != source;
        bool anyUnknown = false;
        const u64 any = AnyNameIn(folderRecord, newName, anyUnknown);
        if (unknown || anyUnknown) {
            // Whether the new name is taken cannot be told: linking it could name two files so.
            error = ERROR_FILE_CORRUPT;
            return false;
        }
        if (!named && any != u64(-1) && any != source) {
            // The name is another file's DOS name: it stays that file's.
            error = ERROR_ALREADY_EXISTS;
            return false;
        }
        if (other && !replace) {
            error = ERROR_ALREADY_EXISTS;
            return false;
        }
        if (named && !other && oldName == newName) return true;  // the file has that name already
        const ShortNameHabit habit = VolumeShortNameHabit(folderRecord);
        std::vector<ntfschar> aside;
        if (other) {
            ntfs_inode* t = ntfs_inode_open(volume_, target);
            if (!t) {
                error = ErrorOfErrno(errno);
                return false;
            }
            const bool locked = (t->mrec->flags & MFT_RECORD_IS_DIRECTORY) || (t->flags & FILE_ATTR_READONLY);
            ntfs_inode_close(t);
            if (locked) {
                error = ERROR_ACCESS_DENIED;
                return false;
            }
            aside = SpareName(folderRecord);
            if (aside.empty()) {
                error = ERROR_ALREADY_EXISTS;
                return false;
            }
            if (!Relink(folderRecord, target, targetName, aside)) {
                error = ErrorOfErrno(errno);
                SettleAside(folderRecord, target, targetName, aside);
                return false;
            }
        }
        // A name the file holds already in another case, or as its DOS name, is given up first:
        // the folder's index tells names apart without regard to case.
        std::vector<ntfschar> current = oldName;
        if (!other && any != u64(-1)) {
            const std::vector<ntfschar> spare = SpareName(folderRecord);
            if (spare.empty()) {
                error = ERROR_ALREADY_EXISTS;
                return false;
            }
            if (!Relink(folderRecord, source, oldName, spare)) {
                error = ErrorOfErrno(errno);
                SettleAside(folderRecord, source, oldName, spare);
                return false;
            }
            current = spare;
        }
        if (!Relink(folderRecord, source, current, newName)) {
            error = ErrorOfErrno(errno);
            u64 holder = 0;
            std::vector<ntfschar> stored;
            bool holderUnknown = false;
            if (FindIn(folderRecord, newName, holder, stored, holderUnknown) && holder == source) {
                // The new name was linked and only the old one could not be let go: the file is
                // renamed, and keeps the old name as well.
                if (!DeleteIn(folderRecord, source, current)) leftover_ = NameText(current);
            } else {
                // The file keeps its name, and the file it was to replace gets its own back.
                if (current != oldName) SettleAside(folderRecord, source, oldName, current);
                if (other) SettleAside(folderRecord, target, targetName, aside);
                return false;
            }
        }
        // The renamed file holds the name: a replaced file that cannot be deleted stays under its
        // spare name, which the caller is told.
        if (other && !DeleteIn(folderRecord, target, aside)) leftover_ = NameText(aside);
        return GiveDosName(folderRecord, source, newName, toName, habit, error);
    }

    // The DOS name of a file just renamed, as the volume makes them: an 8.3 name in capitals is
    // its own DOS name; another name gets one of its own where the volume makes them.
    bool GiveDosName(u64 folderRecord, u64 record, const std::vector<ntfschar>& name, const std::string& text,
                     ShortNameHabit habit, std::uint32_t& error) {
        if (!NeedsNoShortName(name) && habit == ShortNameHabit::NotMade) return true;
        // A candidate the folder cannot be asked about counts as taken.
        auto taken = [&](const std::string& candidate) {
            bool unknown = false;
            const u64 found = AnyNameIn(folderRecord, VolumeName(candidate), unknown);
            return unknown || (found != u64(-1) && found != record);
        };
        // A name that is an 8.3 name but for its small letters keeps its capitals as DOS name.
        const std::string capitals = UpperCase(text);
        const std::string alias = NeedsNoShortName(name)                           ? std::string()
                                  : IsUpperShortName(capitals) && !taken(capitals) ? capitals
                                                                                   : MakeShortAlias(text, true, taken);
        ntfs_inode* dir = ntfs_inode_open(volume_, folderRecord);
        ntfs_inode* ni = dir ? ntfs_inode_open(volume_, record) : nullptr;
        if (!ni) {
            if (dir) ntfs_inode_close(dir);
            error = ErrorOfErrno(errno);
            return false;
        }
        if (NeedsNoShortName(name)) {
            const bool set = SetNameSpace(ni, dir, name, FILE_NAME_WIN32_AND_DOS);
            const bool closed = ntfs_inode_close_in_dir(ni, dir) == 0;
            ntfs_inode_close(dir);
            if (!set) {
                error = ERROR_FILE_CORRUPT;
                return false;
            }
            return closed || (error = ErrorOfErrno(errno), false);
        }
        if (alias.empty()) {
            ntfs_inode_close(ni);
            ntfs_inode_close(dir);
            error = ERROR_ALREADY_EXISTS;
            return false;
        }
        // The library closes both inodes it is given.
        if (ntfs_set_ntfs_dos_name(ni, dir, alias.data(), alias.size(), 0) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        return true;
    }

    // Whether files of this volume are given DOS names: the folder's files tell, else the root's;
    // a volume where neither tells is taken to make them, as the system that owns it does unless
    // told otherwise.
    ShortNameHabit VolumeShortNameHabit(u64 folderRecord) {
        ShortNameHabit habit = ShortNameHabit::Undecided;
        for (const u64 record : {folderRecord, u64(FILE_root)}) {
            if (ntfs_inode* dir = ntfs_inode_open(volume_, record)) {
                habit = FolderShortNameHabit(dir);
                ntfs_inode_close(dir);
            }
            if (habit != ShortNameHabit::Undecided) break;
        }
        return habit;
    }

    // The folder reached by the first `depth` names of the path; null with error set.
    ntfs_inode* OpenFolder(const VolumePath& path, std::size_t depth, std::uint32_t& error) {
        bool damaged = false;
        ntfs_inode* dir = ntfs_inode_open(volume_, FILE_root);
        for (std::size_t i = 0; dir && i < depth; ++i) {
            const std::vector<ntfschar> name = VolumeName(path[i]);
            errno = 0;
            const u64 found = ntfs_inode_lookup_by_name(dir, name.data(), int(name.size()));
            // A folder that could not be asked is damaged, not without the name: a caller that
            // went on to create the folder would give it the name twice.
            if (found == u64(-1) && errno != ENOENT) damaged = true;
            ntfs_inode_close(dir);
            dir = found == u64(-1) ? nullptr : ntfs_inode_open(volume_, MREF(found));
            if (!dir && found != u64(-1)) damaged = true;
            if (dir && !(dir->mrec->flags & MFT_RECORD_IS_DIRECTORY)) {
                ntfs_inode_close(dir);
                dir = nullptr;
            }
        }
        if (!dir) error = damaged ? ERROR_FILE_CORRUPT : ERROR_PATH_NOT_FOUND;
        return dir;
    }
    ntfs_inode* OpenItem(const VolumePath& path, std::uint32_t& error) {
        ntfs_inode* dir = OpenFolder(path, path.size() - 1, error);
        if (!dir) return nullptr;
        u64 found = 0;
        std::vector<ntfschar> stored;
        bool listed = false;
        const bool named = FindByName(dir, VolumeName(path.back()), found, stored, &listed);
        ntfs_inode_close(dir);
        ntfs_inode* ni = named ? ntfs_inode_open(volume_, found) : nullptr;
        if (!ni) error = listed ? ERROR_FILE_CORRUPT : ERROR_FILE_NOT_FOUND;
        return ni;
    }

    ShimDevice shim_;
    ntfs_device* device_ = nullptr;
    ntfs_volume* volume_ = nullptr;
    std::string leftover_;  // a name the last rename left behind
};

bool NtfsFile::Close(std::uint32_t& error) {
    if (!ni_) return true;
    bool done = true;
    if (data_) ntfs_attr_close(data_);
    if (ntfs_inode_close_in_dir(ni_, dir_) != 0) {
        error = ErrorOfErrno(errno);
        done = false;
    }
    ntfs_inode_close(dir_);
    ni_ = nullptr;
    data_ = nullptr;
    volume_.reset();  // unmounts, which writes what the library still holds, and lets the disk go
    return done;
}

}  // namespace

FileDataResult ReadNtfsFileData(const VolumeSectorReader& read, std::uint64_t volumeSectors, std::uint64_t record,
                                std::uint64_t bytes, const FileDataSink& sink) {
    ShimDevice shim;
    shim.Reader = &read;
    shim.Size = std::int64_t(volumeSectors) * SectorBytes;
    ntfs_device* device = ntfs_device_alloc("copy", 0, &ShimOperations, &shim);
    if (!device) return FileDataResult::ReadFailed;
    ntfs_volume* volume = ntfs_device_mount(device, NTFS_MNT_RDONLY);
    if (!volume) {
        ntfs_device_free(device);
        return FileDataResult::ReadFailed;
    }
    FileDataResult result = FileDataResult::ReadFailed;
    ntfs_inode* ni = record >= FILE_first_user ? ntfs_inode_open(volume, record) : nullptr;
    ntfs_attr* data =
        ni && !(ni->mrec->flags & MFT_RECORD_IS_DIRECTORY) ? ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0) : nullptr;
    if (data && data->data_size >= s64(bytes)) {
        std::vector<std::uint8_t> buffer(1 << 16);
        std::uint64_t done = 0;
        result = FileDataResult::Done;
        while (done < bytes) {
            const s64 want = s64(std::min<std::uint64_t>(buffer.size(), bytes - done));
            const s64 n = ntfs_attr_pread(data, s64(done), want, buffer.data());
            if (n <= 0) {
                result = FileDataResult::ReadFailed;
                break;
            }
            if (!sink(buffer.data(), std::uint64_t(n))) {
                result = FileDataResult::SinkFailed;
                break;
            }
            done += std::uint64_t(n);
        }
    }
    if (data) ntfs_attr_close(data);
    if (ni) ntfs_inode_close(ni);
    ntfs_umount(volume, FALSE);  // frees the device as well
    return result;
}

std::unique_ptr<VolumeFileSystem> OpenNtfsVolume(int physicalDrive, std::uint64_t firstSector,
                                                 std::uint64_t sectorCount, std::uint32_t& error) {
    auto volume = std::make_unique<NtfsVolumeCalls>();
    if (!volume->Mount(physicalDrive, firstSector, sectorCount, error)) return nullptr;
    return std::make_unique<VolumeCalls<NtfsVolumeCalls>>(std::move(volume));
}

}  // namespace zelvorin::platform

#else

#include "platform/NtfsFileData.h"

namespace zelvorin::platform {

// Built without libntfs-3g (Debian ntfs-3g-dev): NTFS volumes without Mount= cannot be written,
// and compressed files cannot be read.
std::unique_ptr<VolumeFileSystem> OpenNtfsVolume(int, std::uint64_t, std::uint64_t, std::uint32_t& error) {
    error = ERROR_NOT_SUPPORTED;
    return nullptr;
}

FileDataResult ReadNtfsFileData(const VolumeSectorReader&, std::uint64_t, std::uint64_t, std::uint64_t,
                                const FileDataSink&) {
    return FileDataResult::ReadFailed;
}

}  // namespace zelvorin::platform

#endif
