// TAlign: children that stick to an edge of their parent or fill what is left, as the window's
// panels and grids do. The window has no layouts: every other child sits at its own pixel
// position, and an aligned child is placed again whenever its parent changes size.
#pragma once

class QWidget;

enum TAlign { alNone, alTop, alLeft, alClient };

// Makes `child` aligned inside its parent. Aligned children are placed in the order they were
// aligned: top ones stack down from the top edge, left ones from the left edge below them, and
// a client one fills the rest. Hidden children take no room.
void SetAlign(QWidget* child, TAlign align);

// Places the aligned children of `parent` now (they are also placed on every resize).
void ApplyAlign(QWidget* parent);
