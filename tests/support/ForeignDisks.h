// Disks that hold something of the user's, made by the public tools that make them on real
// machines: an ext4 file system (mkfs.ext4), a GPT partition table (sfdisk), a FAT file system
// without a partition table (mkfs.fat), and a whole-disk LVM physical volume.
#pragma once
#include <cstdint>
#include <string>

#include "tests/support/TestDisks.h"

namespace zelvorin::testsupport {

// Each makes an image file of `sectors` sectors; the result says whether the tool ran.
ToolResult MakeExt4Disk(const std::string& path, std::uint64_t sectors, const std::string& label);
ToolResult MakeGptDisk(const std::string& path, std::uint64_t sectors);
ToolResult MakeFatDisk(const std::string& path, std::uint64_t sectors, const std::string& serial);
// The label pvcreate writes at sector 1 ("LABELONE", "LVM2 001", the PV header with its data
// and metadata areas, LVM's own CRC), without the metadata area behind it: enough for every
// probe that tells an LVM member, as `blkid -p` confirms in the tests.
void MakeLvmLabelledDisk(const std::string& path, std::uint64_t sectors);

}  // namespace zelvorin::testsupport
