// libFuzzer harness: plug-in state restore (the block as a host hands it back, and its XML text).
#include "FuzzerMain.h"

THUDSMITH_FUZZER (stateRestore)
