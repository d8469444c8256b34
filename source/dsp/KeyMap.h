#pragma once

/** What each playable key does: the one place the instrument's key map is written. Plain
    constants and pure functions; any thread. */
namespace td::keys
{
inline constexpr int leftFoot = 35;   ///< B0: SUB FOOT
inline constexpr int mainFoot = 36;   ///< C1: MAIN FOOT
inline constexpr int firstTuned = 48; ///< C2: the first tuned key
inline constexpr int lastTuned = 59;  ///< B2: the last tuned key
/** A tuned key sounds two octaves below its own pitch: note 93 (A5) sounds at 440 Hz. */
inline constexpr int tunedKeyAtConcertA = 93;

constexpr bool isTuned (int note) noexcept
{
    return note >= firstTuned && note <= lastTuned;
}
constexpr bool isFoot (int note) noexcept
{
    return note == leftFoot || note == mainFoot;
}
constexpr bool isPlayable (int note) noexcept
{
    return isFoot (note) || isTuned (note);
}

/** The foot that plays a note: the left foot for B0, the main foot for every other key. */
constexpr int footOf (int note) noexcept
{
    return note == leftFoot ? leftFoot : mainFoot;
}
} // namespace td::keys
