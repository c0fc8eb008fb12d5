// Export macro of libkelva21_virtualinstrument.
#pragma once

#define KELVA_VIRTUALINSTRUMENT_EXPORT __attribute__((visibility("default")))
