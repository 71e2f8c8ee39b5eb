// Reaching a folder of a logical drive by its path, as the user would by opening folder after
// folder in the browser panes: "C:\" is the root, and each further name is matched against the
// entries' short and long names on either side, without regard to case. The console program
// and the tests use it to drive the browser without a mouse.
#pragma once
#include <string>
#include <vector>

#include "fs/Listing.h"

namespace zelvorin {

// A drive-letter path split into its letter and names: "d:\Games\Old" -> 'D', {"Games", "Old"}.
// Both "\" and "/" separate names; empty names are dropped. False without a "X:" start.
bool SplitBrowserPath(const std::string& path, char& letter, std::vector<std::string>& names);

// The entry of FolderListing whose short name (trimmed) or long name on either side matches,
// case-insensitively; -1 when none does.
int FindListingEntry(const std::string& name);

// Makes drive X the browsed drive, lists its root and opens each folder of `names` in turn
// (pushing a level as a double click on the folder does). False with a one-line reason when
// the drive is not a browsable logical drive or a name is not a folder on either side.
bool OpenBrowserFolders(char letter, const std::vector<std::string>& names, std::string& error);

// Selects entry `index` of the listing: the selected row plus the scroll value reach it.
void SelectListingEntry(int index);

// One line of the two-sided listing: "*" or "-", then short name, long name, date, time and
// size ("<DIR>" for a folder) of the DOS side and of the BACKUP side, tab-separated; a side
// without the entry gives five empty fields.
std::string ListingLine(const Listing& listing, const ListEntry& entry);

}  // namespace zelvorin
