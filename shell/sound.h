// The menu's sounds (the intro and the click sounds), played from WAVE bytes
// in memory. The system's sound library is loaded the first time a sound
// plays, so a menu without sounds starts without it.
#pragma once

namespace shell {

// Starts playing the WAVE bytes, which must stay in place while they play;
// stops what played before. Nothing happens where the system cannot play.
void PlaySoundBytes(const void* wave, bool loop);

// Stops what plays; nothing to do before the first sound.
void StopSound();

}  // namespace shell
