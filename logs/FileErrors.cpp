/*
 * Defines the shared FileErrorList vector of WalkEntry records.
 */
#include "logs/FileErrors.h"

namespace zelvorin {

std::vector<WalkEntry> FileErrorList;

}  // namespace zelvorin
