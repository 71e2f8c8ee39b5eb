// Renders Zelvan's windows offscreen into PNG files for review: the full and compact layouts of
// the main window, the selection window, the options dialog, the schedule and pending windows, a question in the
// message window, the error log, the logical information window, the files error log, the splash window and the file
// browser over disks made by the test-disk builder. Each picture gets a drawn classic frame and caption, since the
// offscreen platform has no window manager to draw one.
//
//   zelvan_screenshots OUTPUT_FOLDER      (run by `ninja screenshots` into docs/screenshots)
#include "shell/frmInt.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "imaging/Progress.h"
#include "shell/QtOperationGate.h"

#include "disk/DrivePairing.h"
#include "filesys/BrowserNavigation.h"
#include "disk/LogicalDrives.h"
#include "shell/frmBoot.h"
#include "imaging/FatChainCheck.h"
#include "logs/LogFiles.h"
#include "shell/frmFiles.h"
#include "shell/frmLog.h"
#include "shell/frmLogical.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "shell/QtSchedule.h"
#include "schedule/Schedule.h"
#include "shell/frmAuto.h"
#include "shell/frmPending.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "state/DriveRows.h"
#include "state/ProgramState.h"
#include "shell/QtView.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"
#include "shell/frmAlias.h"
#include "shell/frmConfig.h"
#include "shell/frmMain.h"
#include "shell/frmMessage.h"
#include "shell/frmOptions.h"
#include "shell/frmSelect.h"
#include "shell/frmStartup.h"
#include "tests/gui/support/GuiFixture.h"
#include "tests/support/BrowserMachine.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/TestDisks.h"
#include "operations/FileSystemTables.h"

using namespace zelvorin;
namespace pc = zelvorin::platform;

namespace {

QString outputFolder;

// The window's inside with a classic frame and caption around it.
QImage Framed(QWidget* window) {
    const QPixmap inside = window->grab();
    const int border = FrameBorderPixels;
    const int caption = FrameCaptionPixels;
    QImage image(inside.width() + 2 * border, inside.height() + caption + 2 * border, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter g(&image);
    g.setPen(Qt::white);
    g.drawLine(0, 0, image.width() - 1, 0);
    g.drawLine(0, 0, 0, image.height() - 1);
    g.setPen(QColor(64, 64, 64));
    g.drawLine(image.width() - 1, 0, image.width() - 1, image.height() - 1);
    g.drawLine(0, image.height() - 1, image.width() - 1, image.height() - 1);
    QLinearGradient bar(0, 0, image.width(), 0);
    bar.setColorAt(0, QColor(0, 0, 128));
    bar.setColorAt(1, QColor(16, 132, 208));
    const QRect title(border, border, image.width() - 2 * border, caption - 1);
    g.fillRect(title, bar);
    QFont font = WindowFont();
    font.setBold(true);
    g.setFont(font);
    g.setPen(Qt::white);
    g.drawText(title.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    if (!window->windowIcon().isNull()) g.drawPixmap(border + 3, border + 1, window->windowIcon().pixmap(16, 16));
    g.drawPixmap(border, border + caption, inside);
    return image;
}

bool Save(QWidget* window, const char* name) {
    QCoreApplication::processEvents();
    const QString path = outputFolder + "/" + name;
    if (!Framed(window).save(path)) {
        std::fprintf(stderr, "zelvan_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The Drives and Alias dialogs' lists: two DOS drives, the first with its BACKUP drive, and a
// second BACKUP drive that carries an alias.
void FillDemoDriveLists() {
    DosDriveList = {{1, 3, 0x1E5C0A01, 260 * 16}, {2, 0, 0xF5C6F515, 520 * 16}};
    BackupDriveList = {{1, 3, 0x1E5C0A01, 1040 * 16, 0}, {0, 4, 0x2B000002, 520 * 16, 0xF5C6F515}};
}

// A system with three logical drives: C: backed up and selected, D: (NTFS) backed up, E: without
// a BACKUP drive.
void FillDemoDrives() {
    constexpr std::uint16_t copied = FlagPaired | FlagBackedUp | FlagVerified | FlagBootValid;
    guitest::FillLogicalDrives({{6, copied, 36525.96875, SelectedForBackup | SelectedForAutomatic},
                                {7, copied, 36524.4375, 0},
                                {6, FlagBootValid}});
    for (pc::ControlId id : {pc::Command1, pc::Command2, pc::Command4, pc::CONFIGURE_MENU, pc::SYSTEM_MENU,
                             pc::LOGICAL_MENU, pc::SELECT_MENU, pc::AUTOMATIC_MENU, pc::INTEGRITY_MENU})
        pc::SetControlEnabled(id, true);
    pc::SetControlText(pc::Legend1,
                       "The System capacity equals 1532 megaBytes of which 611 megaBytes are occupied. System "
                       "storage is 39% utililzed");
}

// What a backup of the demo drives might have found: read errors on C: and D:, and a copy of E:
// region too small.
void FillDemoErrorLog() {
    ClearErrorLog();
    AppendErrorEntry(0, 1, "Read error", 20417, 163399, "CRC error");
    AppendErrorEntry(0, 1, "Read error", 20418, 163403, "CRC error");
    AppendErrorEntry(1, 1, "Read error", 0, 4128831, "Sector not found");
    AppendErrorEntry(1, 2, "Read error", 0, 2048256, "System sector verify error");
}

// Sizes of the demo drives for the information tables.
void FillDemoGeometry() {
    struct Numbers {
        std::uint32_t total, used, bad;
        std::uint16_t perCluster;
    } numbers[] = {{65000, 25250, 3, 16}, {255906, 90112, 0, 8}, {32760, 0, 0, 4}};
    for (int i = 0; i < LogicalDriveCount && i < 3; ++i) {
        LogicalDrive& d = LogicalDrives[i];
        d.TotalClusters = numbers[i].total;
        d.UsedClusters = numbers[i].used;
        d.BadClusters = numbers[i].bad;
        d.SectorsPerCluster = numbers[i].perCluster;
    }
}

// Two cross-linked files found by the check before a backup.
void FillDemoFileErrors() {
    WalkEntry a;
    a.Path = "C:\\PROJECTS\\ACCOUNTS\\ARCHIVE1998\\QUARTERLY\\";
    a.Name = "REPORT  .DOC";
    a.Attribute = 0x20;
    a.DateText = "12/14/99";
    a.TimeText = "  4:05 pm";
    a.Size = 48640;
    WalkEntry b = a;
    b.Path = "C:\\TEMP\\";
    b.Name = "BACKUP  .TMP";
    b.Size = 2048;
    WalkEntry c = a;
    c.Path = "C:\\TEMP\\";
    c.Name = "OLD         ";
    c.Attribute = 0x10;
    FileErrorList = {a, b, c};
}

// A real Verify of a FAT16 partition built by mkfs.fat, pictured while it runs: the window as the
// view has painted it when about a third of the cells are done.
bool SaveOperationInProgress(frmMain& main, const QString& folder) {
    const std::string dir = folder.toStdString() + "/operation";
    std::filesystem::create_directories(dir);
    const char* disk = R"({"cylinders": 24, "heads": 16, "sectors_per_track": 63,
      "partitions": [{"fs": "fat16", "cylinders": 20, "serial": "1234-5678", "label": "DRIVE C",
        "sectors_per_cluster": 1, "items": [{"path": "Data", "folder": true},
          {"path": "Data/Report {n}.doc", "count": 40, "size": 60000}]}]})";
    if (!testsupport::BuildDisk(disk, dir + "/dos.img", dir + "/dos.layout").ok ||
        !testsupport::BuildBackupDisk(dir + "/backup.img", dir + "/dos.img", 28).ok) {
        std::fprintf(stderr, "zelvan_screenshots: cannot build the disks of the operation\n");
        return false;
    }
    SetAppPath(dir);
    testsupport::WriteTextFile(SettingsPath, "[Options]\nFlag=16384\n");
    if (!testsupport::LoadDosAndBackupMachine(dir, "", "")) return false;
    main.Selectscroll->setMaximum(std::max(LogicalDriveCount - 1, 0));
    // The first backup makes the copy; the verify after it is pictured.
    class PicturingView : public QtView {
    public:
        int ShowMessage(const std::string&, int, bool) override { return 0; }
        void ShowLog(pc::LogWindow) override {}
        void PaintCell(int column, int row, pc::CellPicture picture) override {
            QtView::PaintCell(column, row, picture);
            if (Picture && picture != pc::CellPicture::Blank && ++cells == BlockCount / 3) Picture();
        }
        std::function<void()> Picture;
        long cells = 0;
    } view;
    pc::SetView(&view);
    EnsureDriveHistory();
    main.BackupClick();
    bool ok = false;
    view.cells = 0;
    view.Picture = [&] {
        view.ProcessEvents();
        ok = Save(&main, "operation-in-progress.png");
    };
    main.VerifyClick();
    pc::SetView(nullptr);
    InstallQtView();
    return ok;
}

// The browser over builder disks after a backup of C: and changes made on the DOS side since:
// the end of C:'s root with a long name shown in the bar, a folder that is on the BACKUP side
// only, and D:, which has no copy.
bool SaveBrowser(frmMain& main, const QString& folder) {
    const std::filesystem::path dir = folder.toStdString() + "/browser";
    std::filesystem::create_directories(dir);
    SetAppPath(dir.string());
    if (!testsupport::PrepareBrowserMachine(dir)) {
        std::fprintf(stderr, "zelvan_screenshots: cannot prepare the disks of the browser\n");
        return false;
    }
    Options.LogIndex = 0;
    Options.Flags = 0;
    main.Selectscroll->setMaximum(LogicalDriveCount - 1);
    main.Selectscroll->setValue(0);
    main.ShowFullLayout();
    main.FilesClick();
    SelectLastEntry();
    MoveSelection(-3);  // the long file name
    ToggleLongName();
    bool ok = Save(&main, "main-browser.png");
    SelectLastEntry();
    MoveSelection(-5);  // ONLYBAK
    OpenSelectedFolder();
    ok &= Save(&main, "main-browser-backup-only.png");
    main.Selectscroll->setValue(1);
    main.SelectboxDblClick();
    ok &= Save(&main, "main-browser-no-copy.png");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    zelvorin::ConnectFileSystemTables();
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelvan_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    // A 1024 x 768 screen, the size the layouts were designed for.
    QTemporaryDir scratch;
    const QString screens = scratch.filePath("screens.json");
    QFile config(screens);
    if (config.open(QIODevice::WriteOnly)) {
        config.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1024, "height": 768,
                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        config.close();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    QApplication app(argc, argv);
    if (QStyle* classic = QStyleFactory::create("Windows")) QApplication::setStyle(classic);
    QApplication::setFont(WindowFont());
    outputFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outputFolder);

    SetAppPath(scratch.path().toStdString());
    pc::FakeClock clock(36525.96875, 1000);  // Friday 31 December 1999, 23:15
    pc::SetClockSource(&clock);
    InstallQtView();
    ResetDriveModel();
    WinMajorVersion = 4;
    FillDemoDrives();

    bool ok = true;
    {
        frmMain main;
        main.Selectscroll->setMaximum(LogicalDriveCount - 1);
        main.showMaximized();
        QCoreApplication::processEvents();
        main.ShowFullLayout();
        main.Timer1Timer();
        main.Label1->setText("C:\\");
        StartupDone = true;
        UiReady = true;
        ok &= Save(&main, "main-full.png");

        main.showNormal();
        QCoreApplication::processEvents();
        ok &= Save(&main, "main-compact.png");

        main.showMaximized();
        QCoreApplication::processEvents();
        main.ShowOperationLayout();
        pc::View& view = pc::CurrentView();
        const pc::GridSize grid = main.ShowOperationLayout();
        const int cells = grid.Columns * grid.Rows;
        for (int i = 0; i < cells; ++i) {
            const pc::CellPicture picture = i < cells * 3 / 5
                                                ? (i % 97 == 41 ? pc::CellPicture::Verify : pc::CellPicture::Backup)
                                                : pc::CellPicture::Blank;
            view.PaintCell(i % grid.Columns, i / grid.Columns, picture);
        }
        view.PaintCell(7, 2, pc::CellPicture::Error);
        for (int x = 0; x <= 182; ++x) view.PaintBar(x);
        view.SetProgressCaption("Backup Status");
        view.SetStatusText(1, "Backup of logical drive C:");
        view.SetStatusText(2, "Each Block equals 3 clusters");
        view.SetStatusText(5, "8,412");
        view.SetStatusText(6, "60%");
        view.SetStatusText(9, "Estimated time equals 00:10:10");
        view.SetStatusText(11, "00:06:05");
        view.ProcessEvents();  // the view paints in batches: put everything on the window
        ok &= Save(&main, "main-operation.png");

        Options.LogIndex = 0;
        frmSelect* select = frmSelect::Open();
        ok &= Save(select, "select-drives.png");
        UnloadSecondaryWindows();

        Options.Flags = VerifyAfterBackup | AutoWait;
        frmOptions* options = frmOptions::Open();
        ok &= Save(options, "options.png");
        UnloadSecondaryWindows();

        // A weekly full backup on Friday 7 January 2000 at 02:00.
        Options.Flags = Use24Hour;
        Options.AutoOptions = AutoWeekly | AutoFullBackup;
        Options.AutoTime = 36532 + 2 * HourOfDay;
        ok &= Save(frmAuto::Open(MainScheduleWindows()), "schedule.png");
        UnloadSecondaryWindows();
        ok &= Save(frmPending::Open(MainScheduleWindows()), "pending.png");
        UnloadSecondaryWindows();
        Busy = 0;

        auto* message = new frmMessage(
            "Upon completiton of this Restore operation, the system will be restarted such that the operating system "
            "can detect the changes made to the DOS drive(s). To proceed exit this message window.",
            1);
        message->show();
        message->Activate();
        ok &= Save(message, "message-question.png");
        UnloadSecondaryWindows();

        FillDemoErrorLog();
        ok &= Save(frmLog::OpenErrorLog(), "log-errors.png");
        UnloadSecondaryWindows();

        FillDemoGeometry();
        ok &= Save(frmLogical::Open(InformationView::LogicalDrives), "information-logical.png");
        UnloadSecondaryWindows();

        FillDemoFileErrors();
        ok &= Save(frmFiles::OpenFileErrorLog(), "log-file-errors.png");
        UnloadSecondaryWindows();

        FillDemoDriveLists();
        frmConfig* config = frmConfig::Open();
        ok &= Save(config, "configure-drives.png");
        ok &= Save(config->OpenSelection(), "configure-backup-selection.png");
        UnloadSecondaryWindows();
        frmAlias* alias = frmAlias::Open();
        ok &= Save(alias, "configure-alias.png");
        ok &= Save(alias->OpenDosDrives(), "configure-alias-dos-drives.png");
        UnloadSecondaryWindows();
        ok &= Save(frmBoot::Open(), "boot-disk.png");
        Options.IntOption = 2;
        Options.IntTime = 36532;
        ok &= Save(frmInt::Open(), "integrity.png");
        frmInt::Current()->ShowRunLayout(" Bad clusters were detected on logical Backup drive D:", "00:04:09");
        frmInt::Current()->Text1->setText(" Checking logical Backup drive E:");
        frmInt::Current()->Label6->setText("00:02:51");
        ok &= Save(frmInt::Current(), "integrity-running.png");
        UnloadSecondaryWindows();

        frmStartup splash;
        splash.show();
        ok &= Save(&splash, "splash.png");
        UnloadWindow(&splash);

        // The take-control notice as the first backup shows it, over the operation's window.
        main.ShowOperationLayout();
        pc::CurrentView().ShowMessage(TakeControlNotice, 4, false);
        ok &= Save(frmMessage::Current(), "notice-take-control.png");
        UnloadSecondaryWindows();

        ok &= SaveOperationInProgress(main, scratch.path());
        ok &= SaveBrowser(main, scratch.path());
    }
    pc::SetView(nullptr);
    pc::SetClockSource(nullptr);
    return ok ? 0 : 1;
}
