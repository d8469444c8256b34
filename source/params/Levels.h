#pragma once

#include "ParameterTable.h"

#include <cmath>

namespace td::params
{
/** Linear gain of a level in dB; at or below the silence floor, silence. Any thread. */
inline float gainForLevel (float levelDb) noexcept
{
    return levelDb <= silenceFloorDb ? 0.0f : static_cast<float> (std::pow (10.0, static_cast<double> (levelDb) / 20.0));
}
} // namespace td::params
