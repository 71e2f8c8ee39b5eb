// Playing a sound file without waiting for it. The stand-in hands a WAV file to the host's
// ALSA player (aplay) when it is installed; a missing file plays nothing, as asked.
#pragma once
#include <string>

namespace zelvorin::platform {

constexpr unsigned SND_ASYNC = 0x1;
constexpr unsigned SND_NODEFAULT = 0x2;

// Answers false when nothing was played (no file, no player).
bool sndPlaySoundA(const std::string& file, unsigned flags);

}  // namespace zelvorin::platform
