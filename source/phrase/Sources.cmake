set(THUDSMITH_PHRASE_SOURCES
    phrase/FluxEngine.h
    phrase/FluxEngine.cpp
    phrase/PhraseGenerator.h
    phrase/PhraseGenerator.cpp
    phrase/PhraseSequencer.h
    phrase/PhraseSequencer.cpp
)
