set(THUDSMITH_PHRASE_SOURCES
    phrase/PhraseGenerator.h
    phrase/PhraseGenerator.cpp
    phrase/PhraseSequencer.h
    phrase/PhraseSequencer.cpp
)
