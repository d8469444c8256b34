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
# The JUCE edge (reading a reference file), built into the plug-in's library.
set(THUDSMITH_MATCH_JUCE_SOURCES
    match/ReferenceFile.h
    match/ReferenceFile.cpp
    match/KickMatchJob.h
    match/KickMatchJob.cpp
)
