#include "logs/LogFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk/DiskErrors.h"
#include "platform/PrivateProfile.h"
#include "platform/AppPaths.h"

namespace zelvorin {

ErrorLogList ErrorLog;
RelocationLogList RelocationLog;

std::string ErrorLogPath() { return LogsFolder() + "/ERRORNT.LOG"; }
std::string RelocationLogPath() { return LogsFolder() + "/ZELVAN.LOG"; }

namespace {

std::uint64_t errorEntriesAdded = 0;

// Copies a text into a fixed-width field: cut at the width, padded on the right with spaces.
template <std::size_t N>
void FillText(std::array<char, N>& field, std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    std::copy_n(text.begin(), n, field.begin());
    std::fill(field.begin() + n, field.end(), ' ');
}

// Puts an entry at index Count (over a slot a clear left behind, or at the end) and counts it.
template <typename List, typename Entry>
void AppendEntry(List& list, const Entry& entry) {
    const std::size_t index = list.Count > 0 ? static_cast<std::size_t>(list.Count) : 0;
    if (index < list.Entries.size()) {
        list.Entries[index] = entry;
    } else {
        list.Entries.resize(index);
        list.Entries.push_back(entry);
    }
    list.Count = static_cast<std::int32_t>(index + 1);
}

// The entries a save writes: the count says how many are valid, never more than are kept.
template <typename List>
std::size_t ValidEntries(const List& list) {
    if (list.Count <= 0) return 0;
    return std::min(static_cast<std::size_t>(list.Count), list.Entries.size());
}

ErrorLogRecord EncodeEntry(const ErrorLogEntry& entry) {
    ErrorLogRecord record;
    record.LogicalDrive.set(entry.LogicalDrive);
    record.PhysicalDrive.set(entry.PhysicalDrive);
    std::memcpy(record.ErrorType, entry.ErrorType.data(), ErrorTypeWidth);
    record.Cluster.set(entry.Cluster);
    record.Lba.set(static_cast<std::uint32_t>(entry.Lba));
    std::memcpy(record.Description, entry.Description.data(), ErrorDescriptionWidth);
    return record;
}

ErrorLogEntry DecodeRecord(const ErrorLogRecord& record) {
    ErrorLogEntry entry;
    entry.LogicalDrive = record.LogicalDrive.get();
    entry.PhysicalDrive = record.PhysicalDrive.get();
    std::memcpy(entry.ErrorType.data(), record.ErrorType, ErrorTypeWidth);
    entry.Cluster = record.Cluster.get();
    entry.Lba = record.Lba.get();
    std::memcpy(entry.Description.data(), record.Description, ErrorDescriptionWidth);
    return entry;
}

RelocationRecord EncodeEntry(const RelocationEntry& entry) {
    RelocationRecord record;
    record.LogicalDrive.set(entry.LogicalDrive);
    record.PhysicalDrive.set(entry.PhysicalDrive);
    record.BadCluster.set(entry.BadCluster);
    record.NewCluster.set(entry.NewCluster);
    record.Mark = entry.Mark;
    return record;
}

RelocationEntry DecodeRecord(const RelocationRecord& record) {
    RelocationEntry entry;
    entry.LogicalDrive = record.LogicalDrive.get();
    entry.PhysicalDrive = record.PhysicalDrive.get();
    entry.BadCluster = record.BadCluster.get();
    entry.NewCluster = record.NewCluster.get();
    entry.Mark = record.Mark;
    return entry;
}

// Writes the count and the valid entries as a whole new file that replaces the earlier one.
template <typename Record, typename List>
void SaveLog(const List& list, const std::string& path) {
    const std::size_t count = ValidEntries(list);
    std::vector<std::uint8_t> bytes(sizeof(LeS32) + count * sizeof(Record));
    RecordAt<LeS32>(bytes.data()).set(static_cast<std::int32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        RecordAt<Record>(bytes.data(), sizeof(LeS32) + i * sizeof(Record)) = EncodeEntry(list.Entries[i]);

    platform::ReplaceWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

// Reads the file into an empty list. The file's count is trusted only as far as the file's
// size backs it: a damaged count can neither make the list claim entries the file does not
// hold nor make the loader allocate or read beyond the file.
template <typename Record, typename List>
void LoadLog(List& list, const std::string& path) {
    if (list.Count != 0) return;

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;

    LeS32 storedCount;
    struct stat info;
    if (std::fread(&storedCount, sizeof storedCount, 1, file) != 1 || storedCount.get() <= 0 ||
        fstat(fileno(file), &info) != 0) {
        std::fclose(file);
        return;
    }
    const std::uint64_t fileSize = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    const std::uint64_t held = fileSize > sizeof(LeS32) ? (fileSize - sizeof(LeS32)) / sizeof(Record) : 0;
    const std::uint64_t wanted = std::min<std::uint64_t>(static_cast<std::uint64_t>(storedCount.get()), held);

    decltype(list.Entries) entries;
    entries.reserve(wanted);
    Record record;
    while (entries.size() < wanted && std::fread(&record, sizeof record, 1, file) == 1)
        entries.push_back(DecodeRecord(record));
    std::fclose(file);

    list.Count = static_cast<std::int32_t>(entries.size());
    list.Entries = std::move(entries);
}

}  // namespace

void AppendErrorEntry(int logicalDrive, int physicalDrive, std::string_view errorType, std::int64_t cluster,
                      std::int64_t lba, std::string_view description) {
    ErrorLogEntry entry;
    entry.LogicalDrive = static_cast<std::int16_t>(logicalDrive);
    entry.PhysicalDrive = static_cast<std::int16_t>(physicalDrive);
    FillText(entry.ErrorType, errorType);
    entry.Cluster = static_cast<std::int32_t>(cluster);
    entry.Lba = lba;
    FillText(entry.Description, description);
    AppendEntry(ErrorLog, entry);
    ++errorEntriesAdded;
}

std::uint64_t ErrorEntriesAdded() { return errorEntriesAdded; }

void AppendRelocationEntry(int logicalDrive, int physicalDrive, std::int64_t badCluster) {
    RelocationEntry entry;
    entry.LogicalDrive = static_cast<std::int16_t>(logicalDrive);
    entry.PhysicalDrive = static_cast<std::int16_t>(physicalDrive);
    entry.BadCluster = static_cast<std::int32_t>(badCluster);
    entry.NewCluster = 0;
    entry.Mark = 0;
    AppendEntry(RelocationLog, entry);
}

void ClearErrorLog() { ErrorLog.Count = 0; }
void ClearRelocationLog() { RelocationLog.Count = 0; }

void SaveErrorLog() { SaveLog<ErrorLogRecord>(ErrorLog, ErrorLogPath()); }
void SaveRelocationLog() { SaveLog<RelocationRecord>(RelocationLog, RelocationLogPath()); }

void LoadErrorLog() { LoadLog<ErrorLogRecord>(ErrorLog, ErrorLogPath()); }
void LoadRelocationLog() { LoadLog<RelocationRecord>(RelocationLog, RelocationLogPath()); }

namespace {

// The disk layer's read, write and fence errors become entries of this error log wherever the
// log files are part of the program.
[[maybe_unused]] const bool diskErrorsLogged = SetDiskErrorReceiver({&AppendErrorEntry, &SaveErrorLog});

}  // namespace

}  // namespace zelvorin
