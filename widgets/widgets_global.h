// Export macro of libkelva21_widgets.
#pragma once

#define KELVA_WIDGETS_EXPORT __attribute__((visibility("default")))
