#pragma once

#include "params/ParameterTable.h"

#include <array>
#include <span>
#include <string_view>

/** The sixteen presets compiled into the instrument. Loading one first returns every parameter the
    table does not keep on a factory load (params::Load::kept) to its default, then sets the listed
    values in order. Values are plain parameter values in the parameter's own units. */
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

/** The factory presets in index order; constant data, any thread. */
const std::array<FactoryPreset, numFactoryPresets>& factoryPresets() noexcept;
} // namespace td::presets
