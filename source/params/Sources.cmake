# The parameter table: plain constexpr data that every other folder may read.
set(THUDSMITH_PARAMS_SOURCES
    params/ParameterTable.h
    params/InputBudgets.h
    params/Levels.h
)
