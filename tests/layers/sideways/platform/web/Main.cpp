// Fixture of the layer check: one backend that includes the other.
#include "platform/headless/Harness.h"
