// libFuzzer harness: an audio file dropped on the instrument (WAV, AIFF, FLAC and MP3 decoders).
#include "FuzzerMain.h"

THUDSMITH_FUZZER (sampleLoad)
