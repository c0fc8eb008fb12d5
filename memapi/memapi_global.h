// Export macro of libkelva21_memapi.
#pragma once

#define KELVA_MEMAPI_EXPORT __attribute__((visibility("default")))
