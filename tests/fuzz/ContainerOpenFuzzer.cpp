// libFuzzer harness: preset container open.
#include "FuzzerMain.h"

THUDSMITH_FUZZER (containerOpen)
