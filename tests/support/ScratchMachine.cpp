/*
 * Builds small disk images with exact bytes in chosen sectors, always using 512-byte sectors. The
 * sector builders return a zeroed buffer in which only the named fields are set, through RecordAt
 * overlays of the record types. WriteDosDisk creates the image, then writes the MBR, the boot
 * sectors and a chain of EBRs. WriteMachineFile names the images in a machine.ini. An image must
 * exist before WriteImageSector runs, because it opens the file for update.
 */
#include "tests/support/ScratchMachine.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "disk/BootRecords.h"

namespace zelvorin::testsupport {

void CreateImage(const std::string& path, std::uint64_t sectors) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    // resize_file extends the file without writing data, so unwritten sectors read as zeros; the
    // truncating open discards any old contents first.
    std::filesystem::resize_file(path, sectors * 512);
}

void WriteImageSector(const std::string& path, std::uint64_t sector, const Sector& bytes) {
    // in|out does not create the file, so CreateImage must come first; writing past the end
    // extends the file.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(sector * 512));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Any stream failure, including a failed open, throws.
    if (!f) throw std::runtime_error("cannot write sector of " + path);
}

Sector ReadImageSector(const std::string& path, std::uint64_t sector) {
    // The buffer is zeroed up front: a read past the end leaves the missing bytes zero and reports
    // no error.
    Sector bytes(512, 0);
    std::ifstream f(path, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(sector * 512));
    f.read(reinterpret_cast<char*>(bytes.data()), 512);
    return bytes;
}

void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

Sector PartitionTable(const std::vector<TableEntry>& entries, int heads, int sectorsPerTrack) {
    Sector s(512, 0);
    auto& table = RecordAt<PartitionTableSector>(s.data());
    // At most four entries; any further ones are ignored.
    for (std::size_t i = 0; i < entries.size() && i < 4; ++i) {
        PartitionEntry& e = table.Entries[i];
        e.PartitionType = entries[i].Type;
        e.EndHead = static_cast<std::uint8_t>(heads - 1);
        // With the defaults the end head is 15 and the end-sector byte is 63, and the cylinder
        // bits stay zero.
        e.EndSectorCylinder = static_cast<std::uint8_t>(sectorsPerTrack);
        e.RelativeSector.set(entries[i].Start);
        e.SectorCount.set(entries[i].Count);
    }
    table.Signature.set(BootSignature);
    return s;
}

Sector Fat16BootSector(std::uint32_t serial, int sectorsPerCluster, int reserved, int rootEntries, int sectorsPerFat) {
    Sector s(512, 0);
    auto& b = RecordAt<FatBootSector>(s.data());
    b.BytesPerSector.set(512);
    b.SectorsPerCluster = static_cast<std::uint8_t>(sectorsPerCluster);
    b.ReservedSectors.set(static_cast<std::uint16_t>(reserved));
    // Always two FATs.
    b.FatCount = 2;
    b.RootEntries.set(static_cast<std::uint16_t>(rootEntries));
    b.SectorsPerFat.set(static_cast<std::uint16_t>(sectorsPerFat));
    b.VolumeSerial.set(serial);
    b.Signature.set(BootSignature);
    return s;
}

Sector NtfsBootSector(std::uint64_t serial, int sectorsPerCluster, std::uint32_t clustersPerRecord,
                      std::uint32_t clustersPerIndex, std::uint64_t mftCluster, std::uint64_t mirrorCluster) {
    Sector s(512, 0);
    // Qualified, because this function's own name hides the record type.
    auto& b = RecordAt<zelvorin::NtfsBootSector>(s.data());
    b.BytesPerSector.set(512);
    b.SectorsPerCluster = static_cast<std::uint8_t>(sectorsPerCluster);
    b.ClustersPerFileRecord.set(clustersPerRecord);
    b.ClustersPerIndexRecord.set(clustersPerIndex);
    b.MftCluster.set(mftCluster);
    b.MftMirrorCluster.set(mirrorCluster);
    b.VolumeSerial.set(serial);
    b.Signature.set(BootSignature);
    return s;
}

void WriteDosDisk(const std::string& path, std::uint32_t cylinders, ScratchPartition primary,
                  const std::vector<ScratchPartition>& logicals) {
    const std::uint32_t cyl = CylinderSectors;
    CreateImage(path, std::uint64_t(cylinders) * cyl);
    // The primary starts at sector 63 and fills the rest of its cylinders: 2 cylinders give 2016 -
    // 63 = 1953 sectors.
    const std::uint32_t primaryCount = primary.Cylinders * cyl - 63;
    std::uint32_t extendedSectors = 0;
    for (const ScratchPartition& p : logicals) extendedSectors += p.Cylinders * cyl;
    std::vector<TableEntry> mbr = {{primary.Type, 63, primaryCount}};
    // A type-5 extended entry right after the primary's region, spanning all the logical regions
    // together.
    if (!logicals.empty()) mbr.push_back({5, primaryCount + 63, extendedSectors});
    WriteImageSector(path, 0, PartitionTable(mbr));
    auto boot = [](const ScratchPartition& p) {
        return p.Type == 7 ? NtfsBootSector(p.Serial) : Fat16BootSector(p.Serial);
    };
    WriteImageSector(path, 63, boot(primary));
    // table is the absolute sector of the current EBR; relative is the next EBR's offset from the
    // start of the extended partition.
    std::uint32_t table = primaryCount + 63;
    std::uint32_t relative = 0;
    for (std::size_t i = 0; i < logicals.size(); ++i) {
        const std::uint32_t count = logicals[i].Cylinders * cyl - 63;
        std::vector<TableEntry> ebr = {{logicals[i].Type, 63, count}};
        // The link entry is relative to the extended start. With a primary of 2 cylinders and
        // logicals of 1 and 1: the first EBR is at 2016, its partition at 2079 with 945 sectors,
        // and the link starts at 0 + 945 + 63 = 1008 with 1008 sectors, so the second EBR sits at
        // 3024.
        if (i + 1 < logicals.size()) ebr.push_back({5, relative + count + 63, logicals[i + 1].Cylinders * cyl});
        WriteImageSector(path, table, PartitionTable(ebr));
        WriteImageSector(path, table + 63, boot(logicals[i]));
        relative += count + 63;
        table += count + 63;
    }
}

Sector IdentitySector(std::uint32_t serial, std::uint8_t status) {
    // A type-6 entry at 63 with 10 × 1008 - 63 = 10017 sectors.
    Sector s = PartitionTable({{6, 63, 10 * CylinderSectors - 63}});
    s[505] = status;
    // Big-endian in bytes 506 to 509, right before the signature: serial 0x12345678 gives 12 34 56
    // 78.
    s[506] = std::uint8_t(serial >> 24);
    s[507] = std::uint8_t(serial >> 16);
    s[508] = std::uint8_t(serial >> 8);
    s[509] = std::uint8_t(serial);
    return s;
}

std::string WriteMachineFile(const TestFolder& folder, const std::vector<std::string>& images,
                             const std::vector<std::string>& extra) {
    std::string text;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The geometry written here matches CylinderSectors.
        text += "[PhysicalDrive" + std::to_string(i) + "]\nPath=" + images[i] + "\nHeads=16\nSectorsPerTrack=63\n";
        // The extra text comes after the fixed keys; drives beyond extra's size get none.
        if (i < extra.size()) text += extra[i] + "\n";
    }
    const std::string path = folder.File("machine.ini");
    WriteTextFile(path, text);
    return path;
}

}  // namespace zelvorin::testsupport
