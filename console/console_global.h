// Export macro of libkelva21_console.
#pragma once

#define KELVA_CONSOLE_EXPORT __attribute__((visibility("default")))
