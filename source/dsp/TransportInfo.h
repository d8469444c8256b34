#pragma once

namespace td
{
/** The host's position for one block, built afresh by the processor on the audio thread. */
struct TransportInfo
{
    bool playing = false;
    double songPositionQuarters = 0.0; ///< song position in quarter notes
    double tempoBpm = 120.0;
    int numerator = 4; ///< time-signature numerator, at least 1

    /** Moves the song position on by samples at the block's tempo. */
    void moveOn (double samples, double sampleRate) noexcept { songPositionQuarters += samples * tempoBpm / 60.0 / sampleRate; }
};
} // namespace td
