// The file systems behind the volume file calls (VolumeFiles.h): each one opens the volume,
// carries out one call or one open file, and lets the volume go when it is destroyed.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelvorin::platform {

// An open file or folder of a volume.
class VolumeFile {
public:
    virtual ~VolumeFile() = default;
    // Appends bytes to a file opened for writing.
    virtual bool Write(const void* buffer, std::uint32_t bytes, std::uint32_t& error) = 0;
    virtual bool SetTimes(const std::uint64_t* creation, const std::uint64_t* lastAccess,
                          const std::uint64_t* lastWrite, std::uint32_t& error) = 0;
    virtual bool Flush(std::uint32_t& error) = 0;
    // Writes what is pending and releases the volume; the file object is then finished.
    virtual bool Close(std::uint32_t& error) = 0;
};

// The names of a path below the volume's root: "C:\DOS\EDIT.COM" -> {"DOS", "EDIT.COM"}.
using VolumePath = std::vector<std::string>;

class VolumeFileSystem {
public:
    virtual ~VolumeFileSystem() = default;
    // A file for writing (create always) or, with folder set, an existing folder for its times.
    virtual std::unique_ptr<VolumeFile> Open(const VolumePath& path, bool folder, std::uint32_t& error) = 0;
    virtual bool SetAttributes(const VolumePath& path, std::uint32_t attributes, std::uint32_t& error) = 0;
    virtual std::uint32_t GetAttributes(const VolumePath& path, std::uint32_t& error) = 0;
    // Renames within the folder; to is the new name. With replace, a file whose name is `to`
    // (its long name, or its only name) is replaced by the renamed one in the same step; a file
    // that holds `to` only as its short alias is never touched, and the renamed file then gets a
    // short name of its own.
    virtual bool Rename(const VolumePath& from, const std::string& to, bool replace, std::uint32_t& error) = 0;
    // The name of a file that the last Rename left in its folder under a spare name: a replaced
    // file that could not be taken away, or put back under its name; empty when none.
    virtual std::string RenameLeftover() const { return std::string(); }
    virtual bool CreateFolder(const VolumePath& path, std::uint32_t& error) = 0;
    // Removes a file (not a folder) and gives its space back.
    virtual bool Delete(const VolumePath& path, std::uint32_t& error) = 0;
};

// The entry point of a volume whose one-shot calls are members of Volume and whose open files
// take the volume over (Volume::OpenIn): the volume stays open until the call or the file is done.
template <class Volume>
class VolumeCalls : public VolumeFileSystem {
public:
    explicit VolumeCalls(std::unique_ptr<Volume> volume) : volume_(std::move(volume)) {}
    std::unique_ptr<VolumeFile> Open(const VolumePath& path, bool folder, std::uint32_t& error) override {
        return Volume::OpenIn(std::move(volume_), path, folder, error);
    }
    bool SetAttributes(const VolumePath& p, std::uint32_t a, std::uint32_t& e) override {
        return volume_->SetAttributes(p, a, e);
    }
    std::uint32_t GetAttributes(const VolumePath& p, std::uint32_t& e) override { return volume_->GetAttributes(p, e); }
    bool Rename(const VolumePath& f, const std::string& t, bool r, std::uint32_t& e) override {
        return volume_->Rename(f, t, r, e);
    }
    std::string RenameLeftover() const override { return volume_ ? volume_->RenameLeftover() : std::string(); }
    bool CreateFolder(const VolumePath& p, std::uint32_t& e) override { return volume_->CreateFolder(p, e); }
    bool Delete(const VolumePath& p, std::uint32_t& e) override { return volume_->Delete(p, e); }

private:
    std::unique_ptr<Volume> volume_;
};

// The 8.3 names both volume writers give their files. A character such a name may hold: a
// letter, a digit, one above 0x7F or one of $%'-_@~`!(){}^#&.
bool ShortNameCharacter(unsigned char c);
// An 8.3 name in capitals: a base of 1 to 8 such characters and, after one point, an extension
// of 1 to 3, with no small letter.
bool IsUpperShortName(const std::string& name);
// The name with its letters a to z in capitals.
std::string UpperCase(std::string name);

// The short alias a file system gives a long name: its first letters in capitals (characters an
// 8.3 name cannot hold become "_"; with asciiOnly also those above 0x7F), "~n" with the lowest n
// whose name `taken` says is free, and the first three letters after the last point. Empty when
// every n is taken.
std::string MakeShortAlias(const std::string& longName, bool asciiOnly,
                           const std::function<bool(const std::string&)>& taken);

// The system error code of a host errno value, as the file calls report it.
std::uint32_t ErrorOfErrno(int e);

// The volume's file system, opened; nullptr with error set when the letter names no volume, the
// volume's disk cannot be opened (it is held by another operation) or its file system is not one
// we can write.
std::unique_ptr<VolumeFileSystem> OpenVolumeFileSystem(char letter, std::uint32_t& error);

// The file systems themselves.
std::unique_ptr<VolumeFileSystem> OpenHostFolderVolume(const std::string& folder, std::uint32_t& error);
std::unique_ptr<VolumeFileSystem> OpenFatVolume(int physicalDrive, std::uint64_t firstSector, std::uint64_t sectorCount,
                                                std::uint32_t& error);
std::unique_ptr<VolumeFileSystem> OpenNtfsVolume(int physicalDrive, std::uint64_t firstSector,
                                                 std::uint64_t sectorCount, std::uint32_t& error);

// Local calendar fields of an NTFS time (100-ns units since 1601, UTC), by the host's time zone,
// and back; used where a file system keeps local times (FAT).
struct LocalFields {
    int Year = 1980, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};
LocalFields LocalFieldsOf(std::uint64_t fileTime);

}  // namespace zelvorin::platform
