// One dark look for the editor's pages and dialogs: the standard controls
// they hold (selectors, menus, popup grids, radio buttons, line edits,
// buttons, progress bars, lists) take the instrument panel's colours
// instead of the light default. GUI thread only.
#pragma once

#include <QPalette>

class QWidget;

namespace PageStyle {

// The panel palette: light text on dark faces, a teal selection.
QPalette palette();

// Gives top and everything inside it the panel palette, including the popup
// windows its controls open later (menus, popup grids, completers), which
// would otherwise take the application's palette. Nothing for null.
void apply(QWidget *top);

// Whether apply() was called for w or one of its ancestors.
bool isStyled(const QWidget *w);

} // namespace PageStyle
