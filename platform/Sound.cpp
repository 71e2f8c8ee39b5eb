/*
 * Plays a sound file by spawning aplay with its output and errors sent to /dev/null, and returns
 * at once; the flags are ignored. Started players are kept in a process-wide list and reaped
 * without blocking on later calls.
 */
#include "platform/Sound.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace zelvorin::platform {

bool sndPlaySoundA(const std::string& file, unsigned) {
    static const char* const player = "/usr/bin/aplay";
    if (access(file.c_str(), R_OK) != 0 || access(player, X_OK) != 0) return false;
    std::string quiet = "-q";
    std::string path = file;
    std::vector<char*> argv = {const_cast<char*>(player), quiet.data(), path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started = posix_spawn(&child, player, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The player is not waited for; players that have finished are collected on the next call.
    static std::vector<pid_t> players;
    // waitpid returns nonzero both for a finished player and for one it cannot wait on, so either
    // is dropped from the list.
    std::erase_if(players, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
    if (started) players.push_back(child);
    return started;
}

}  // namespace zelvorin::platform
