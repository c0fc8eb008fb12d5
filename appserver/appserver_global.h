// Export macro of libkelva21_qtkrvserver.
#pragma once

#define KELVA_APPSERVER_EXPORT __attribute__((visibility("default")))
