// Fixture of the layer check: the shell header the engine must not include.
#pragma once
