// The program's own pictures, drawn in code: the product picture of the splash window, the
// product icon, the selection mark of the drive lists, the cells of the image grid, the slice
// of the progress bar and the small icons of the browser.
#pragma once
#include <QIcon>
#include <QPixmap>

#include "platform/View.h"

namespace zelvorin {

// Two disks, the upper one copied to the lower one, on a blue tile.
QPixmap ProductPicture(int size);
QIcon ProductIcon();
// The mark painted at the left of a selected drive's row (14 x 12 pixels).
QPixmap SelectionMark();
// A cell of the image grid (7 x 7 pixels, painted on an 8-pixel pitch).
QPixmap CellPixmap(platform::CellPicture picture);
// One pixel column of the progress bar.
QPixmap ProgressSlice(int height);
// Browser icons: a folder, the not-equal mark, a folder with an arrow up.
QPixmap FolderIcon();
QPixmap NotEqualIcon();
QPixmap UpFolderIcon();

}  // namespace zelvorin
