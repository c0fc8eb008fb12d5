// Export macro of the platform layer. The layer is a static library linked
// into libkelva21_utilities (plug-ins, bundles) and libkelva21_qtkrvserver
// (the host's event-loop timer); its functions are exported with the library
// that carries them, so that the process keeps one copy of each registry.
#pragma once

#define KELVA_PLATFORM_EXPORT __attribute__((visibility("default")))
