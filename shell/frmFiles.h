// The files window: "Files log", the items the last changed-files backup copied, or "Files
// error log", the cross-linked files the check before a backup found. A drawn list of 14-pixel
// rows (at most 19 shown) with a highlight bar, a scroll bar from 20 entries on, and the folder
// picture before folders. In the file error log a double click on the highlight bar shows the
// highlighted entry's whole folder path, which the list otherwise cuts.
#pragma once
#include <QDialog>
#include <QScrollBar>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "logs/LogWindowSizes.h"
#include "shell/QtPictureBox.h"

namespace zelvorin {

// One entry of either list.
struct FilesWindowItem {
    int DriveIndex = 0;  // Files log: the item's logical drive (letter 'C' + index)
    std::string Path;    // Files error log: the holding folder, "C:\FOLDER\"
    std::string Name;
    std::uint8_t Attributes = 0;  // 0x10: a folder
    std::string DateText;
    std::string TimeText;
    std::uint64_t Size = 0;
};

// The Files log's items: the changed-files backup's list, its first ChangedCount items. A
// reader installed here replaces that list (the window's tests show lists of their own).
void SetFilesLogReader(std::function<std::vector<FilesWindowItem>()> reader);
std::vector<FilesWindowItem> FilesLogItems();
// The file error list of the last backup (the pre-backup check's cross-linked entries).
std::vector<FilesWindowItem> FileErrorItems();

// View state of the files window.
extern bool FileErrorMode;  // the window shows the file error log
extern int HighlightRow;    // visible row (0 to 18) on the highlight bar
extern bool LongPath;       // the highlighted file error shows its whole folder path

class frmFiles : public QDialog {
    Q_OBJECT
public:
    explicit frmFiles(QWidget* parent = nullptr);
    static frmFiles* Current();

    // System > Files log and System > File error log, not modal.
    static frmFiles* OpenFilesLog();
    static frmFiles* OpenFileErrorLog();
    // The same lists shown modally at the end of an operation.
    static void ShowFilesLogModal();
    static void ShowFileErrorLogModal();

    QtPictureBox* Picture1;  // the rows
    QtPictureBox* Indexbox;  // highlight bar
    QScrollBar* Scroll;

    // Draws the visible rows, the highlighted one on the bar.
    void DrawFiles();
    const FilesWindowSize& Size() const { return size_; }
    int EntryCount() const { return static_cast<int>(items_.size()); }
    // Top of the highlight bar in rows of the list's inside.
    int HighlightBarRow() const;

    // Event handlers (pixels inside the list, or inside the bar).
    void PictureMouseMove(QPoint position);
    void PictureClick();
    void IndexboxDblClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OpenList(bool fileErrors);
    void ApplySize(int windowWidthTwips, int pictureWidthTwips, int barWidthPixels, int scrollLeftTwips);
    void PlaceBar(int row);
    std::vector<FilesWindowItem> items_;
    FilesWindowSize size_;
    QPoint pointer_;
    int windowWidthTwips_ = 0;
};

}  // namespace zelvorin
