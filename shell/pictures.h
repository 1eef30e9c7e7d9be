#pragma once
// Pictures shipped with the program (made by tools/gen_shellpictures).

#include <QIcon>
#include <QPixmap>

namespace Pictures {
QPixmap signInBackground(); // 324 x 281
QPixmap mainBackground();   // 1280 x 768
QIcon programIcon();
QPixmap programIconPixmap(int size);
}
