#pragma once

#include "params/ParameterTable.h"

#include <array>
#include <span>
#include <string_view>

/** The sixteen presets compiled into the instrument. Loading one first returns every parameter
    whose ID does not begin with "sample_" to its default, then sets the listed values in order.
    Values are plain parameter values in the parameter's own units. */
namespace td::presets
{
struct FactoryValue
{
    params::Handle parameter;
    float value;
};

struct FactoryPreset
{
    std::string_view name;
    std::span<const FactoryValue> values;
};

inline constexpr int numFactoryPresets = 16;

/** Parameters with this prefix keep their values when a factory preset loads and are not
    compared by the factory modified check. */
inline constexpr std::string_view samplePrefix = "sample_";

/** The factory presets in index order; constant data, any thread. */
const std::array<FactoryPreset, numFactoryPresets>& factoryPresets() noexcept;
} // namespace td::presets
