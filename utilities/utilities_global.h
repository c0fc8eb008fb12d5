// Export macro of libkelva21_utilities.
#pragma once

#define KELVA_UTILITIES_EXPORT __attribute__((visibility("default")))
