// Fixture of the layer check: a headless header.
#pragma once
