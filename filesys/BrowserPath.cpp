/*
 * Reaches a folder by its path the way double clicks do, and formats listing lines.
 * SplitBrowserPath parses the path into a drive letter and names. OpenBrowserFolders then lists
 * that drive's root and, for each name, finds its entry with FindListingEntry, pushes a level and
 * lists the folder. Each lookup therefore searches the listing that the step before it produced.
 * ListingLine turns one entry into tab-separated fields for both sides.
 */
#include "filesys/BrowserPath.h"

#include <cctype>
#include <cstdio>

#include "disk/LogicalDrives.h"
#include "filesys/Browser.h"
#include "fs/FatNames.h"
#include "imaging/FileSystems.h"
#include "state/Settings.h"

namespace zelvorin {
namespace {

// Compares the toupper of each byte, read as unsigned char; strings of different lengths never
// match.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An index below zero or past the details gives null, so the side reads as absent.
const FileDetail* DetailAt(const Listing& listing, std::int32_t index) {
    if (index < 0 || std::size_t(index) >= listing.Details.size()) return nullptr;
    return &listing.Details[std::size_t(index)];
}

std::string SizeText(const FileDetail& detail) {
    if (detail.Attributes & DetailFolder) return "<DIR>";
    char text[32];
    // "%.0f" prints the size as a whole number without an exponent: 1536.0 gives "1536".
    std::snprintf(text, sizeof text, "%.0f", detail.Size);
    return text;
}

void AppendSide(std::string& line, const std::string& shortName, const std::string& longName,
                const FileDetail* detail) {
    if (detail == nullptr) {
        // Five empty fields keep the BACKUP side's columns in place when the DOS side is absent.
        line += "\t\t\t\t\t";
        return;
    }
    line += "\t" + TrimTrailingBlanks(shortName) + "\t" + TrimTrailingBlanks(longName) + "\t" + detail->DateText +
            "\t" + detail->TimeText + "\t" + SizeText(*detail);
}

}  // namespace

bool SplitBrowserPath(const std::string& path, char& letter, std::vector<std::string>& names) {
    names.clear();
    // On failure the names are already cleared and the letter is left untouched.
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string name;
    // The loop runs to i == size so that the last name is pushed too: "d:\Games\\Old/" gives 'D'
    // and {"Games", "Old"}.
    for (std::size_t i = 2; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (!name.empty()) names.push_back(name);
            name.clear();
        } else {
            name += path[i];
        }
    }
    return true;
}

int FindListingEntry(const std::string& name) {
    for (std::size_t i = 0; i < FolderListing.Entries.size(); ++i) {
        const ListEntry& e = FolderListing.Entries[i];
        // The short name is tried on any entry, and a long name only on a side that has the entry.
        // The first match in listing order wins.
        if (SameNameIgnoringCase(TrimTrailingBlanks(e.ShortName), name) ||
            ((e.Flags & OnDos) && SameNameIgnoringCase(TrimTrailingBlanks(e.DosLongName), name)) ||
            ((e.Flags & OnBackup) && SameNameIgnoringCase(TrimTrailingBlanks(e.BackupLongName), name)))
            return static_cast<int>(i);
    }
    return -1;
}

void SelectListingEntry(int index) {
    Browser.ScrollValue = index;
    Browser.SelectedRow = 0;
}

bool OpenBrowserFolders(char letter, const std::vector<std::string>& names, std::string& error) {
    // Letters count from C: 'C' gives 0 and 'E' gives 2, while 'A' or 'B' gives a negative index
    // and fails.
    const int index = letter - 'C';
    if (index < 0 || index >= LogicalDriveCount) {
        error = std::string("no logical drive ") + letter + ":";
        return false;
    }
    const FileSystemProcedures* fs = ProceduresFor(LogicalDrives[std::size_t(index)].PartitionType);
    if (fs == nullptr || fs->ListRoot == nullptr) {
        error = std::string("drive ") + letter + ": is not a FAT16 or NTFS drive and cannot be browsed";
        return false;
    }
    // Set before RefreshRoot, which lists the drive at Options.LogIndex.
    Options.LogIndex = static_cast<std::int16_t>(index);
    RefreshRoot();
    std::string path = std::string(1, letter) + ":\\";
    for (const std::string& name : names) {
        const int found = FindListingEntry(name);
        const ListEntry* entry = found < 0 ? nullptr : &FolderListing.Entries[std::size_t(found)];
        const FileDetail* dos = entry && (entry->Flags & OnDos) ? DetailAt(FolderListing, entry->DosDetail) : nullptr;
        const FileDetail* backup =
            entry && (entry->Flags & OnBackup) ? DetailAt(FolderListing, entry->BackupDetail) : nullptr;
        const bool folder =
            (dos && (dos->Attributes & DetailFolder)) || (backup && (backup->Attributes & DetailFolder));
        path += name;
        if (!folder) {
            error = "no folder " + path + " on either side";
            return false;
        }
        // As a double click does: the level keeps where the user was, the new level is named
        // by the short name and knows the folder on each side that has it.
        TopLevel().SelectedRow = 0;
        // The parent remembers the opened folder as its first row shown, with row 0 selected, so
        // going back up highlights it.
        TopLevel().ScrollValue = found;
        PathLevel level;
        level.Name = TrimTrailingBlanks(entry->ShortName);
        // A side where the name is a file gets folder 0 and is not listed.
        level.DosFolder = dos && (dos->Attributes & DetailFolder) ? dos->Location : 0;
        level.BackupFolder = backup && (backup->Attributes & DetailFolder) ? backup->Location : 0;
        // Drops any levels deeper than the current one before the new level is pushed.
        Browser.Levels.resize(std::size_t(Browser.Depth) + 1);
        Browser.Levels.push_back(level);
        ++Browser.Depth;
        Browser.SelectedRow = 0;
        Browser.ScrollValue = 0;
        Browser.LongNameShown = false;
        RefreshFolder();
        path += "\\";
    }
    return true;
}

std::string ListingLine(const Listing& listing, const ListEntry& entry) {
    // "*" marks an entry flagged Differs, and "-" marks any other entry.
    std::string line = (entry.Flags & Differs) ? "*" : "-";
    AppendSide(line, entry.ShortName, entry.DosLongName,
               (entry.Flags & OnDos) ? DetailAt(listing, entry.DosDetail) : nullptr);
    AppendSide(line, entry.ShortName, entry.BackupLongName,
               (entry.Flags & OnBackup) ? DetailAt(listing, entry.BackupDetail) : nullptr);
    return line;
}

}  // namespace zelvorin
