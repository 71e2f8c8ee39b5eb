// The host as the machine: discovery of the kernel's whole disks without a machine file, and
// disks in use. Real block devices are loop devices the tests attach to their own images; the
// host's other disks are only listed, never opened for writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/DeviceIo.h"
#include "platform/HostDisks.h"
#include "platform/MachineFile.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

std::string SysfsLine(const std::string& disk, const std::string& file) {
    std::ifstream in("/sys/block/" + disk + "/" + file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The whole disk that holds "/" according to the kernel's mount table ("" when "/" is on no
// block device, as in a container).
std::string RootFileSystemDisk() {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, folder;
        if (!(fields >> id >> parent >> device >> root >> folder) || folder != "/") continue;
        std::error_code error;
        const fs::path node = fs::canonical("/sys/dev/block/" + device, error);
        if (error) return {};
        return fs::exists(node / "partition") ? node.parent_path().filename().string() : node.filename().string();
    }
    return {};
}

const platform::MachineDisk* Find(const platform::Machine& m, const std::string& path) {
    for (const auto& d : m.PhysicalDrives)
        if (d.Path == path) return &d;
    return nullptr;
}

std::size_t IndexOf(const platform::Machine& m, const std::string& path) {
    for (std::size_t i = 0; i < m.PhysicalDrives.size(); ++i)
        if (m.PhysicalDrives[i].Path == path) return i;
    return m.PhysicalDrives.size();
}

TEST(HostDiskOrder, KernelNamesCountAsTheirDriversCount) {
    const std::vector<std::string> ordered = {"loop0", "loop2", "loop10", "nvme0n1", "nvme0n2", "nvme0n10", "nvme1n1",
                                              "sda",   "sdb",   "sdz",    "sdaa",    "sdab",    "vda",      "xvda"};
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            EXPECT_EQ(platform::KernelNameBefore(ordered[i], ordered[j]), i < j) << ordered[i] << " " << ordered[j];
        }
    }
}

class HostDisks : public ::testing::Test {
protected:
    void SetUp() override {
        // Loop devices need root, which is not a tool; their program is one.
        if (::geteuid() == 0 && FindTool("losetup").empty()) ZELVORIN_MISSING_TOOL() << "losetup is not installed";
        if (const std::string why = LoopDevicesUnavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override { platform::SetMachine({}); }
    TestFolder folder;
};

TEST_F(HostDisks, ListsTheKernelsDisksWithTheirSizesAndLeavesOutWhatIsNoDrive) {
    // 9 MiB and 17 MiB: one and two cylinders of 255 x 63 sectors.
    CreateImage(folder.File("a.img"), 9 * 2048);
    CreateImage(folder.File("b.img"), 17 * 2048);
    LoopDevice a(folder / "a.img"), b(folder / "b.img");
    ASSERT_TRUE(a.Attached() && b.Attached()) << a.Error() << b.Error();

    const platform::Machine m = platform::DiscoverHostMachine();
    EXPECT_TRUE(m.FromHost);
    for (const auto& [loop, sectors] : {std::pair{&a, 9 * 2048ull}, std::pair{&b, 17 * 2048ull}}) {
        const platform::MachineDisk* d = Find(m, loop->Path());
        ASSERT_NE(d, nullptr) << loop->Path() << " missing";
        EXPECT_TRUE(d->BlockDevice);
        EXPECT_EQ(d->SizeBytes, sectors * 512);
        // A loop device answers no geometry query: the usual 255 heads by 63 sectors.
        EXPECT_EQ(d->Heads, 255u);
        EXPECT_EQ(d->SectorsPerTrack, 63u);
        EXPECT_EQ(d->Cylinders, sectors / (255 * 63));
        EXPECT_EQ(d->MediaType, platform::MediaFixed);
        EXPECT_EQ(d->InUse, "");
    }
    // Every disk listed is one the kernel lists with that size; memory, mapped and optical
    // devices and loop devices without a file are not drives; loop devices come after the
    // other disks, in the order of their numbers.
    bool seenLoop = false;
    for (const auto& d : m.PhysicalDrives) {
        const std::string name = d.Path.substr(5);
        EXPECT_EQ(d.SizeBytes, std::stoull(SysfsLine(name, "size")) * 512) << d.Path;
        for (const char* left : {"ram", "zram", "dm-", "sr"}) EXPECT_NE(name.rfind(left, 0), 0u) << d.Path;
        const bool loop = name.rfind("loop", 0) == 0;
        EXPECT_TRUE(!loop || fs::exists("/sys/block/" + name + "/loop/backing_file")) << d.Path;
        EXPECT_TRUE(loop || !seenLoop) << d.Path << " after a loop device";
        seenLoop = seenLoop || loop;
    }
    // The disk of the running system's root file system, when it is one of them, is in use.
    if (const std::string root = RootFileSystemDisk(); !root.empty()) {
        if (const platform::MachineDisk* d = Find(m, "/dev/" + root)) {
            EXPECT_EQ(d->InUse.rfind("in use: ", 0), 0u) << d->Path << ": " << d->InUse;
        }
    }
    const int numberA = std::stoi(a.Path().substr(9)), numberB = std::stoi(b.Path().substr(9));
    EXPECT_EQ(IndexOf(m, a.Path()) < IndexOf(m, b.Path()), numberA < numberB);
    // The same list twice: the numbering is stable.
    const platform::Machine again = platform::DiscoverHostMachine();
    ASSERT_EQ(again.PhysicalDrives.size(), m.PhysicalDrives.size());
    for (std::size_t i = 0; i < m.PhysicalDrives.size(); ++i)
        EXPECT_EQ(again.PhysicalDrives[i].Path, m.PhysicalDrives[i].Path);

    // The machine file that describes the host reads back as the same machine.
    WriteTextFile(folder.File("machine.ini"), platform::MachineFileText(m));
    std::string error;
    ASSERT_TRUE(platform::LoadMachine(folder.File("machine.ini"), error)) << error;
    const platform::Machine& loaded = platform::CurrentMachine();
    ASSERT_EQ(loaded.PhysicalDrives.size(), m.PhysicalDrives.size());
    for (std::size_t i = 0; i < m.PhysicalDrives.size(); ++i) {
        EXPECT_EQ(loaded.PhysicalDrives[i].Path, m.PhysicalDrives[i].Path);
        EXPECT_EQ(loaded.PhysicalDrives[i].SizeBytes, m.PhysicalDrives[i].SizeBytes);
        EXPECT_EQ(loaded.PhysicalDrives[i].Heads, m.PhysicalDrives[i].Heads);
        EXPECT_EQ(loaded.PhysicalDrives[i].SectorsPerTrack, m.PhysicalDrives[i].SectorsPerTrack);
        EXPECT_EQ(loaded.PhysicalDrives[i].Cylinders, m.PhysicalDrives[i].Cylinders);
        EXPECT_EQ(loaded.PhysicalDrives[i].MediaType, m.PhysicalDrives[i].MediaType);
    }
}

TEST_F(HostDisks, NoMachineFileMeansTheHost) {
    CreateImage(folder.File("a.img"), 4096);
    LoopDevice a(folder / "a.img");
    ASSERT_TRUE(a.Attached()) << a.Error();
    unsetenv("ZELVORIN_MACHINE");
    EXPECT_EQ(platform::DefaultMachinePath(folder.Path().string()), "");
    std::string error;
    ASSERT_TRUE(platform::LoadMachineOrHost("", error)) << error;
    EXPECT_TRUE(platform::CurrentMachine().FromHost);
    EXPECT_NE(Find(platform::CurrentMachine(), a.Path()), nullptr);
    // A machine file in the folder is the machine.
    WriteTextFile(folder.File("machine.ini"), "[PhysicalDrive0]\nPath=a.img\n");
    EXPECT_EQ(platform::DefaultMachinePath(folder.Path().string()), folder.File("machine.ini"));
}

// A disk another program holds exclusively: named with its holder, read through a shared open,
// never written, whatever it is opened by.
TEST_F(HostDisks, DiskHeldByAnotherOpenerIsInUseReadableAndNeverWritten) {
    std::vector<std::uint8_t> sector(512);
    for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<std::uint8_t>(i * 7);
    CreateImage(folder.File("held.img"), 4096);
    WriteImageSector(folder.File("held.img"), 5, sector);
    LoopDevice loop(folder / "held.img");
    ASSERT_TRUE(loop.Attached()) << loop.Error();
    EXPECT_EQ(platform::ProbeDiskInUse(loop.Path()), "");

    const int holder = open(loop.Path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const std::string inUse = "in use: " + loop.Path() + " is open in another program";
    EXPECT_EQ(platform::ProbeDiskInUse(loop.Path()), inUse);

    WriteTextFile(folder.File("machine.ini"), "[PhysicalDrive0]\nPath=" + loop.Path() + "\nBadReadSectors=9\n");
    std::string error;
    ASSERT_TRUE(platform::LoadMachine(folder.File("machine.ini"), error)) << error;
    EXPECT_EQ(platform::PhysicalDriveInUse(0), inUse);
    const std::string before = FileHash(folder / "held.img");

    platform::Handle h = platform::CreateFileA("\\\\.\\PhysicalDrive0", platform::GENERIC_READ, 0, 0);
    ASSERT_NE(h, platform::INVALID_HANDLE_VALUE) << platform::GetLastError();
    std::vector<std::uint8_t> read(512);
    platform::SetFilePointer(h, 5 * 512, 0);
    std::uint32_t done = 0;
    ASSERT_TRUE(platform::ReadFile(h, read.data(), 512, &done));
    EXPECT_EQ(read, sector);
    // The shared open keeps the fault map: a bad sector is an error, never data.
    std::fill(read.begin(), read.end(), 0xEE);
    platform::SetFilePointer(h, 9 * 512, 0);
    EXPECT_FALSE(platform::ReadFile(h, read.data(), 512, &done));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_CRC);
    EXPECT_EQ(done, 0u);
    platform::CloseHandle(h);

    for (std::uint32_t access : {platform::GENERIC_WRITE, platform::GENERIC_READ | platform::GENERIC_WRITE}) {
        EXPECT_EQ(platform::CreateFileA("\\\\.\\PhysicalDrive0", access, 0, 0), platform::INVALID_HANDLE_VALUE);
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_SHARING_VIOLATION);
    }
    close(holder);
    EXPECT_EQ(FileHash(folder / "held.img"), before);
    EXPECT_EQ(platform::OpenHandleCount(), 0);
}

TEST_F(HostDisks, MountedDiskIsNamedWithItsMountPoint) {
    if (FindTool("mkfs.ext4").empty()) ZELVORIN_MISSING_TOOL() << "mkfs.ext4 is not installed";
    CreateImage(folder.File("ext.img"), 16 * 2048);
    const ToolResult made = RunTool({"mkfs.ext4", "-q", "-F", folder.File("ext.img")});
    ASSERT_TRUE(made.ok) << made.output;
    LoopDevice loop(folder / "ext.img");
    ASSERT_TRUE(loop.Attached()) << loop.Error();
    // A blank in the mount point: the kernel escapes it in its mount table.
    fs::create_directory(folder / "mount point");
    const ToolResult mounted = RunTool({"mount", loop.Path(), folder.File("mount point")});
    if (!mounted.ok) GTEST_SKIP() << "this machine does not mount ext4 here: " << mounted.output;
    const std::string inUse = platform::ProbeDiskInUse(loop.Path());
    RunTool({"umount", folder.File("mount point")});
    EXPECT_EQ(inUse, "in use: " + loop.Path() + " is mounted on " + folder.File("mount point"));
}

}  // namespace
