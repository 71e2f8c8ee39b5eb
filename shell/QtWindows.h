// Helpers shared by the program's windows: the list of secondary windows that
// CloseSecondaryWindows unloads, centring, and window sizes given in twips.
#pragma once
#include <QWidget>

namespace zelvorin {

// Every window but the main window registers itself when it loads; unloading it (closing by the
// program) removes it again. A window of another subsystem registers the same way.
void RegisterSecondaryWindow(QWidget* window);
// Closes a window as the program does (unloading it), as opposed to the user's Close item.
void UnloadWindow(QWidget* window);
// True while the program unloads the window: windows whose Close item is greyed refuse every
// other close.
bool UnloadedByProgram(const QWidget* window);
// Closes and deletes every registered window.
void UnloadSecondaryWindows();
// The registered windows still loaded.
QList<QWidget*> LoadedSecondaryWindows();
// Gives the keyboard to the window a menu item has just opened (the newest one on the screen),
// once the menu has closed: a closing menu hands the focus back to the main window, and the
// new window would otherwise open without it, deaf to Escape and Tab.
void ActivateNewestWindow();

// The classic window frame the designed window sizes include: a caption of 19 pixels and
// borders of 3 pixels. Qt sizes the inside of a window; the window manager adds its own frame.
constexpr int FrameCaptionPixels = 19;
constexpr int FrameBorderPixels = 3;
// The inside of a window whose designed outer size is given in twips.
QSize ClientSizeForWindowTwips(int widthTwips, int heightTwips);

// Centres a secondary window over the main window while that is on the screen (else
// horizontally on the screen, its top staying), or a window on both axes of its screen.
void CentreHorizontally(QWidget* window);
void CentreOnScreen(QWidget* window);

// The font of the program's windows.
QFont WindowFont();

}  // namespace zelvorin
