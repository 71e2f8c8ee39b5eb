// Who may write the disks, the settings and the logs, and where a running Zelvan leaves its
// single-instance lock.
//
// One writer per set of disks: Zelvan, every writing zelvan-cli command, Ornivel and Morrack
// take one exclusive lock on a file beside the settings file for their whole run. The lock does
// not depend on the session (a second login or cron sees the same file), and the kernel drops it
// when the holder ends in any way, so a killed run never leaves it behind. The holder writes its
// program name and process id into the file, so that the writer that is refused can name it.
//
// The single-instance lock in the user's runtime folder is another matter: it only lets a second
// start of Zelvan in the same session ask the first to restore its window.
#pragma once
#include <string>

namespace zelvorin {

// The user's runtime folder ($XDG_RUNTIME_DIR), or a folder of the user's own under the
// temporary folder when the session has none.
std::string InstanceFolder();
// The single-instance lock file in that folder.
std::string InstanceLockPath(const std::string& folder);

// The writer lock file: "Zelvorin.lock" in the folder of the settings file.
std::string WriterLockPath();

// Takes the writer lock for `program` ("Zelvan", "zelvan-cli tick", ...) and keeps it until
// ReleaseWriterLock or the end of the process; taking it again in the same process is a no-op.
// Never waits. HeldByAnother: another process holds it, and `refusal` names it as the refused
// writer says it. CannotLock: no lock file could be opened or locked at all (a folder that is
// missing or that the user may not use), so this writer cannot know it is alone and must not
// write; `refusal` says which file and why.
enum class WriterLockState { Taken, HeldByAnother, CannotLock };
WriterLockState TryWriterLock(const std::string& program, std::string& refusal);
// The same as a yes or no: true only when the lock is ours; `holder` names another holder.
bool TakeWriterLock(const std::string& program, std::string& holder);
void ReleaseWriterLock();
// The one line a refused writer shows: who holds the lock.
std::string WriterLockRefusalText(const std::string& holder);

}  // namespace zelvorin
