#pragma once

#include <cstddef>
#include <cstdint>

// Every byte that comes from outside the program — a host's state block, a preset file, a dropped
// or referenced sample, an embedded sample — is measured against these budgets before any
// framework reader sees it. One place, so a reader never invents its own limit and every limit
// has a test just under and just over it.
namespace td::budget
{
// ---- Saved state and presets (XML) -------------------------------------------------------------

// ---- Sample files and embedded sample data ------------------------------------------------------

} // namespace td::budget
