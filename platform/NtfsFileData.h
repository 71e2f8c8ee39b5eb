// A file's data read out of an NTFS volume through the NTFS library, which undoes the volume's
// compression: for files whose stored clusters are not their bytes. The volume is read only,
// through the caller's sector reader, and mounted read-only for the one read.
#pragma once
#include <cstdint>
#include <functional>

namespace zelvorin::platform {

// Reads `count` sectors from the volume's sector `first` on (sector 0 = its boot sector).
using VolumeSectorReader = std::function<bool(std::uint64_t first, std::uint32_t count, std::uint8_t* data)>;
// Takes the next bytes of the file; false stops the read.
using FileDataSink = std::function<bool(const std::uint8_t* data, std::uint64_t bytes)>;

enum class FileDataResult { Done, ReadFailed, SinkFailed };

// Hands the unnamed data of MFT record `record`, `bytes` long, to the sink in order. ReadFailed
// when the volume cannot be mounted, the record is not a file, its data is shorter than
// `bytes`, or a sector cannot be read.
FileDataResult ReadNtfsFileData(const VolumeSectorReader& read, std::uint64_t volumeSectors, std::uint64_t record,
                                std::uint64_t bytes, const FileDataSink& sink);

}  // namespace zelvorin::platform
