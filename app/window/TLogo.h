// The program's logo: an open ledger with an arrow from one column to the other, drawn at any
// size (the top strip's 63 by 52, the help page's 111 by 93, the desktop icon's squares).
#pragma once

#include <QPixmap>

QPixmap DrawLogo(int width, int height);
