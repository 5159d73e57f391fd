#include "shell/sound.h"

#include <windows.h>
#include <mmsystem.h>

namespace shell {

namespace {

using PlaySoundFunction = BOOL(WINAPI*)(LPCSTR, HMODULE, DWORD);

// Loaded once and kept to the end of the process: an asynchronous sound
// plays from the library's own thread.
PlaySoundFunction SoundLibrary(bool load) {
    static PlaySoundFunction play = nullptr;
    static bool tried = false;
    if (!play && load && !tried) {
        tried = true;
        if (HMODULE library = ::LoadLibraryA("winmm.dll"))
            play = reinterpret_cast<PlaySoundFunction>(reinterpret_cast<void*>(::GetProcAddress(library, "PlaySoundA")));
    }
    return play;
}

}  // namespace

void PlaySoundBytes(const void* wave, bool loop) {
    if (PlaySoundFunction play = SoundLibrary(true))
        play(static_cast<LPCSTR>(wave), nullptr, SND_ASYNC | SND_MEMORY | SND_NOWAIT | (loop ? SND_LOOP : 0));
}

void StopSound() {
    if (PlaySoundFunction play = SoundLibrary(false)) play(nullptr, nullptr, SND_PURGE);
}

}  // namespace shell
