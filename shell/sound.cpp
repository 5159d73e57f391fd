#include "shell/sound.h"

#include <windows.h>
#include <mmsystem.h>

#include "core/os/shell_api.h"

namespace shell {

namespace {

using PlaySoundFunction = decltype(::PlaySoundA);

// Bound by the first sound and kept to the end of the process: an
// asynchronous sound plays from the library's own thread.
PlaySoundFunction* g_play = nullptr;

}  // namespace

void PlaySoundBytes(const void* wave, bool loop) {
    static PlaySoundFunction* const play = core::os::SystemFunction<PlaySoundFunction>("winmm.dll", "PlaySoundA");
    g_play = play;
    if (play) play(static_cast<LPCSTR>(wave), nullptr, SND_ASYNC | SND_MEMORY | SND_NOWAIT | (loop ? SND_LOOP : 0));
}

void StopSound() {
    if (g_play) g_play(nullptr, nullptr, SND_PURGE);
}

}  // namespace shell
