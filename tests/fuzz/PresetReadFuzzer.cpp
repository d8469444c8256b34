// libFuzzer harness: preset read (file bytes, unpacked payload, XML text) and apply.
#include "FuzzerMain.h"

THUDSMITH_FUZZER (presetRead)
