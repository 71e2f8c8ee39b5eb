// Private-profile (INI) files with the semantics the settings code relies on:
//
//   [Section]
//   Key=Value
//
// Section and key names match without regard to letter case or to blanks around them. A
// value is returned as it was written, less the blanks around it and less one pair of
// matching quotes (' or ") that encloses it wholly. A line without "=" is no key. Only the
// first section of a name, and its first key of a name, count.
//
// A write changes the file with as little disturbance as possible: the key's line is
// rewritten in place, every other line (comments starting with ";", blank lines, unknown
// lines) stays byte for byte, a new key goes after the last non-blank line of its section, a
// new section to the end of the file. Lines end in "\n", or in "\r\n" when the file's first
// line does. The file is created by the first write. A write goes to a new file beside the
// old one that is then renamed over it, so a failed write (missing or read-only folder, full
// disk) leaves the old file as it was.
#pragma once
#include <cstddef>
#include <string>
#include <vector>
#include <string_view>

namespace zelvorin::platform {

// The value of key in section, or defaultValue (less its trailing blanks) when the file,
// section or key is missing; either is cut to bufferSize - 1 characters, like a text read
// into a buffer of bufferSize characters with its terminating zero.
std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view defaultValue,
                                     std::size_t bufferSize, const std::string& filePath);

// Sets key in section to value, creating the key, the section and the file as needed.
// Returns false, leaving the file untouched, when the file cannot be read or replaced, or
// when a name or the value could not be stored as one line (a line break in any of them, a
// "=" in the key or a key starting with "[" or ";", a "]" in the section name, an empty key).
bool WritePrivateProfileStringA(std::string_view section, std::string_view key, std::string_view value,
                                const std::string& filePath);

// One key to write.
struct ProfileEntry {
    std::string Section;
    std::string Key;
    std::string Value;
};
// Writes the keys in order with the result of one WritePrivateProfileStringA call per key, but
// reads and replaces the file once. Nothing is written when any entry would be refused.
bool WritePrivateProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& filePath);

// Replaces a whole file by `content` the way the writes above do: a new file beside it, flushed
// to the disk and renamed over it, so that a crash or a failure leaves either the old file or the
// new one, never a part of either. False (the old file untouched) when it could not be done.
bool ReplaceWholeFile(const std::string& path, const std::string& content);

}  // namespace zelvorin::platform
