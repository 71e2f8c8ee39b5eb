// The main window "Zelvorin Backup and Restore Strategy": command buttons, date and time boxes,
// the partition bar, the two browser panes, the capacity summary, the menus that open every other
// window, and during operations the image grid with its status and progress panels. Its buttons
// and menu items follow the program-wide control state; its layout follows its window state.
#pragma once
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <array>
#include <vector>
#include <map>

#include "platform/Controls.h"
#include "platform/View.h"
#include "shell/QtPictureBox.h"

namespace zelvorin {

extern const char* const MainCaption;
// Tooltip texts of the main window's controls.
extern const char* const TipBackup;
extern const char* const TipRestore;
extern const char* const TipVerify;
extern const char* const TipFiles;
extern const char* const TipFilesBackup;
extern const char* const TipRestoreFiles;
extern const char* const TipUpOneLevel;
extern const char* const TipPartitionBar;
extern const char* const TipProductIcon;
// What a menu item or button says when the window or operation behind it is not in this build.
extern const char* const NotInThisBuildText;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;
    static frmMain* Instance();

    // Controls, by their names.
    QWidget* Form;
    QFrame* Frame1;
    QPushButton* Command1;  // Backup
    QPushButton* Command2;  // Restore
    QPushButton* Command4;  // Verify
    QPushButton* Command3;  // Files / Compare
    QLabel* Picture3;
    QLineEdit* Date;
    QLineEdit* Time;
    QTimer* Timer1;
    QFrame* Filesframe;
    QtPictureBox* Selectbox;
    QtPictureBox* SelectIndex;
    QScrollBar* Selectscroll;
    QPushButton* Command7;  // Files Backup
    QPushButton* Command8;  // Restore Files
    QPushButton* Command6;  // up one level
    QLabel* Back;
    QtPictureBox* Picture1;
    QtPictureBox* Indexbox1;
    QtPictureBox* Picture2;
    QtPictureBox* Indexbox2;
    QScrollBar* Scroll;
    QLabel* Label1;
    QLabel* Legend1;
    QtPictureBox* Imagebox;
    QGroupBox* LegendFrame;
    QGroupBox* ProgressFrame;
    QtPictureBox* Progressbox;
    std::array<QLabel*, 13> Status{};  // Status[1] ... Status[12]

    QAction* MenuItem(int id) const;
    QMenu* Menu(int id) const;

    // The three layouts.
    void ShowFullLayout();
    void ShowCompactLayout();
    platform::GridSize ShowOperationLayout();
    platform::Layout CurrentLayout() const { return layout_; }
    // The resize handler, run on every change of the window state.
    void FormResize();

    void DrawPartitionBar();
    // Draws both browser panes from the listing and the browser state (shell/QtPanes.cpp).
    void DrawPanes();
    void Timer1Timer();

    // Image grid, progress bar and status labels for the operations. The view collects cells
    // and bar slices and hands them over in batches.
    struct Cell {
        int Column;
        int Row;
        platform::CellPicture Picture;
    };
    void ClearGrid();
    void PaintCell(int column, int row, platform::CellPicture picture);
    void PaintCells(const std::vector<Cell>& cells);
    void ClearBar();
    void PaintBar(int x);
    // Bar slices from x to last, both included.
    void PaintBarSlices(int x, int last);
    void SetStatusText(int index, const QString& text);
    void SetStatusVisible(int index, bool visible);
    // An empty text leaves its box as it is.
    void SetDateTime(const QString& date, const QString& time);
    // The status line under the window: how the last operation ended.
    void ShowOutcome(const QString& text);
    QString OutcomeText() const;
    // The status line says why a click or key on the main window did nothing: an operation runs,
    // or (`holder` not empty) the window of that caption holds the main window back. The line
    // shows what it showed before again when the operation ends, or a few seconds later.
    void ShowInputRefused(const QString& holder);
    void EndInputRefused();

    // Handlers.
    void BackupClick();
    void RestoreClick();
    void VerifyClick();
    void FilesClick();
    void FilesBackupClick();
    void RestoreFilesClick();
    void UpOneLevelClick();
    void SelectscrollChange();
    void ScrollChange();
    void SelectboxDblClick();
    void SelectIndexDblClick();
    void MenuClick(int id);

    // Brings every button and menu item in line with the program-wide control state and with
    // the functions this build has (state/Features.h).
    void SyncAllControls();
    void SyncControl(platform::ControlId id);

signals:
    // The window was unloaded: the program ends.
    void Unloaded();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildControls();
    // The partition bar from the keyboard: arrows move along the drives, Enter makes the drive
    // shown current (as a double click on the bar), Space selects or deselects the current
    // drive (as a double click on its highlight).
    bool DriveBarKey(int key);
    void PlaceFullControls();
    // The browser's scroll bar at the right edge of the BACKUP pane, or of the DOS pane when the
    // current drive has no copy.
    void PlaceBrowserScroll();
    // Mouse, wheel and keys of the panes and their scroll bar; true when the event was used.
    bool PaneEvent(QWidget* watched, QEvent* event);
    bool PaneKey(int key);
    void SetBrowserVisible(bool visible);
    void SetOperationVisible(bool visible);
    int ScreenWidthTwips() const;
    int WindowHeightTwips() const;
    void RequestControlTooltip(QWidget* control);
    void DateKey(int key);
    void TimeKey(int key);

    platform::Layout layout_ = platform::Layout::Full;
    std::map<int, QAction*> items_;
    std::map<int, QMenu*> menus_;
    std::map<int, QPushButton*> buttons_;
    bool waitPointer_ = false;
    QSize compactSize_;             // the normal-size window's one size
    QString refusedText_;           // the refusal the status line shows, if any
    QString beforeRefusal_;         // what it showed before
    bool paneDoubleClick_ = false;  // the button release that ends a double click is no click
    bool paneClickMoved_ = false;   // the last click in a pane selected another row
    int wheelDelta_ = 0;            // wheel turns not yet worth a row

    friend class QtView;
};

}  // namespace zelvorin
