#include "disk/DiskErrors.h"

namespace zelvorin {
namespace {

// Constant-initialised, so a receiver connected while the program's modules are initialised is
// never overwritten afterwards.
constinit DiskErrorReceiver receiverOfErrors{};

}  // namespace

bool SetDiskErrorReceiver(DiskErrorReceiver receiver) {
    receiverOfErrors = receiver;
    return true;
}

void ReportDiskError(int logicalDrive, int physicalDrive, std::string_view errorType, std::int64_t cluster,
                     std::int64_t lba, std::string_view description) {
    if (receiverOfErrors.Add) receiverOfErrors.Add(logicalDrive, physicalDrive, errorType, cluster, lba, description);
}

void SaveDiskErrors() {
    if (receiverOfErrors.Save) receiverOfErrors.Save();
}

}  // namespace zelvorin
