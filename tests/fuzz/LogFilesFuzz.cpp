// The two log files as a later run loads them for the log windows: the first input byte says
// which file the rest is; the list may never claim more entries than the file holds.
#include "logs/LogFiles.h"
#include "logs/LogRows.h"
#include "platform/AppPaths.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace zelvorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    SetAppPath(fuzzing::ScratchFolder());
    const std::size_t body = size - 1;
    if (data[0] & 1) {
        fuzzing::WriteScratchFile("ZELVAN.LOG", data + 1, body);
        RelocationLog = {};
        LoadRelocationLog();
        if (RelocationLog.Count < 0 || std::size_t(RelocationLog.Count) > body / sizeof(RelocationRecord))
            __builtin_trap();
        FillRelocationLog();
    } else {
        fuzzing::WriteScratchFile("ERRORNT.LOG", data + 1, body);
        ErrorLog = {};
        LoadErrorLog();
        if (ErrorLog.Count < 0 || std::size_t(ErrorLog.Count) > body / sizeof(ErrorLogRecord)) __builtin_trap();
        FillErrorLog();
    }
    return 0;
}
