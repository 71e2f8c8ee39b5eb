// The rows of the drive information tables: "System drives", "Logical drives", "Backup drives"
// and the two technical tables. Fields are separated by tab characters; numbers are placed in
// their fields so that they end near the right edge in the lists' proportional font.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin {

struct InformationTable {
    std::string Caption;
    std::vector<std::string> Headers;  // header 1 to 7
    std::vector<int> TabStops;         // dialog units
    std::vector<std::string> Rows;
};

// A number of n digits in a field of w blanks, starting at position w - 2n (from 1); the
// trailing blanks are cut. A number too long for that rule starts at position 1.
std::string PlaceNumber(std::int64_t value, int width);
// The "System drives" variant: 2 x (6 - n) blanks, then the number, left-aligned in 12
// characters with the trailing blanks kept; longer numbers stand alone, padded to 12.
std::string PlaceSystemNumber(std::int64_t value);

InformationTable SystemDrivesTable();
InformationTable LogicalDrivesTable();
InformationTable BackupDrivesTable();
InformationTable TechnicalTable1();
InformationTable TechnicalTable2();

}  // namespace zelvorin
