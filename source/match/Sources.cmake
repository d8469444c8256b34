# MATCH: rebuilds a reference kick as a parameter set. Plain C++ on the engine, FFTW and NLopt.
set(THUDSMITH_MATCH_SOURCES
    match/MatchControls.h
    match/KickAnalysis.h
    match/KickAnalysis.cpp
    match/CandidateRenderer.h
    match/CandidateRenderer.cpp
    match/KickMatcher.h
    match/KickMatcher.cpp
)
