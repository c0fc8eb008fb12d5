// Export macro of libkelva21_transport.
#pragma once

#define KELVA_TRANSPORT_EXPORT __attribute__((visibility("default")))
