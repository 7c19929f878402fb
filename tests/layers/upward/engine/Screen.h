// Fixture of the layer check: an engine header that names the shell above it.
#pragma once
#include "shell/Main.h"
