/*
 * Builds one reproducible set of kick parameters: the defaults with three controls zeroed, then
 * one pseudo-random draw per entry of saneRanges, from a state mixed from seed and index.
 */
#include "InDomainSet.h"

#include "dsp/SplitMix64.h"

namespace td::match::evaluation
{
snapshot::ParameterValues inDomainCase (uint64_t seed, int index) noexcept
{
    auto values = defaultValues();
    values["room_mix"_param.index()] = 0.0f;
    values["reso_amount"_param.index()] = 0.0f;
    values["kick_key_snap"_param.index()] = 0.0f;
    uint64_t state = splitmix::mix (seed * 1000003ull + static_cast<uint64_t> (index));
    // Draws follow the table order, so inserting a range shifts those after it.
    for (const auto& range : saneRanges)
    {
        const double u = (splitmix::toBipolar (splitmix::next (state)) + 1.0) * 0.5;
        const SearchRange r { range.low, range.high, range.scale };
        values[range.parameter.index()] = KickMatcher::toStoredValue (range.parameter, r.valueAt (u));
    }
    return values;
}
} // namespace td::match::evaluation
