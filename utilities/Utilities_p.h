// Internal helpers of Utilities.cpp, visible to its tests.
#pragma once

#include "utilities/utilities_global.h"

#include <Qt>

namespace NS_Utilities {
namespace Internal {

// Qt's modifier flags as the button-state bits modifierState reports.
KELVA_UTILITIES_EXPORT int modifierBits(Qt::KeyboardModifiers modifiers);

} // namespace Internal
} // namespace NS_Utilities
