// The rows of the log windows: the error log and the relocation log (tab-separated columns),
// and the file error log (location, date, time, size).
#pragma once
#include <string>
#include <vector>

namespace zelvorin {

// " No errors" when the list is empty.
std::vector<std::string> FillErrorLog();
// " No relocations" when the list is empty.
std::vector<std::string> FillRelocationLog();
// The location text of a file error: the folder path and the name, the path cut to its first
// 34 characters and "....." when it is longer than 33.
std::string FileErrorLocation(const std::string& path, const std::string& name);
// One row per file error: location, date, time and, for files, size; "Files error log is
// empty" when there are none.
std::vector<std::string> FileErrorRows();
// One row per counted item of the files log: drive, name, date, time and, for a file of a FAT
// drive, its size; "Files log is empty" when there are none.
std::vector<std::string> FilesLogRows();

}  // namespace zelvorin
