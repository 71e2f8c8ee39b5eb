#include "tests/support/ForeignDisks.h"

#include <cstring>

#include "tests/support/ScratchMachine.h"

namespace zelvorin::testsupport {
namespace {

void PutLe32(Sector& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLe64(Sector& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// LVM's label checksum: the reflected CRC-32 polynomial from LVM's initial value, no final xor.
std::uint32_t LvmCrc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xf597a6cfu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
    }
    return crc;
}

}  // namespace

ToolResult MakeExt4Disk(const std::string& path, std::uint64_t sectors, const std::string& label) {
    CreateImage(path, sectors);
    return RunTool({"mkfs.ext4", "-q", "-F", "-L", label, path});
}

ToolResult MakeGptDisk(const std::string& path, std::uint64_t sectors) {
    CreateImage(path, sectors);
    WriteTextFile(path + ".sfdisk", "label: gpt\n,2M,L\n");
    return RunTool({"sh", "-c", "sfdisk -q \"$0\" < \"$0.sfdisk\"", path});
}

ToolResult MakeFatDisk(const std::string& path, std::uint64_t sectors, const std::string& serial) {
    return RunTool({"mkfs.fat", "-C", "-i", serial, path, std::to_string(sectors / 2)});
}

void MakeLvmLabelledDisk(const std::string& path, std::uint64_t sectors) {
    CreateImage(path, sectors);
    Sector label(512, 0);
    std::memcpy(label.data(), "LABELONE", 8);
    PutLe64(label, 8, 1);    // the sector that holds the label
    PutLe32(label, 20, 32);  // the PV header follows the 32-byte label header
    std::memcpy(label.data() + 24, "LVM2 001", 8);
    std::memcpy(label.data() + 32, "ZelvorinTestPhysicalVolumeUuid00", 32);
    PutLe64(label, 64, sectors * 512);  // device size
    PutLe64(label, 72, 1 << 20);        // data area at 1 MiB to the end, then the list's end
    PutLe64(label, 104, 4096);          // metadata area at 4 KiB, then the list's end
    PutLe64(label, 112, (1 << 20) - 4096);
    PutLe32(label, 16, LvmCrc(label.data() + 20, 512 - 20));
    WriteImageSector(path, 1, label);
}

}  // namespace zelvorin::testsupport
