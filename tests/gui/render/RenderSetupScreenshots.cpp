// Renders the setup program's pages offscreen into PNG files for review, in the order the user
// meets them, on a small scratch machine (a DOS disk, a second DOS disk and a blank disk).
// Each picture gets a drawn classic frame and caption, since the offscreen platform has none.
//
//   setup_screenshots OUTPUT_FOLDER      (run by `ninja screenshots` into docs/screenshots)
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/MachineFile.h"
#include "setup/SetupDrives.h"
#include "setup/SetupPages.h"
#include "setup/frmSetup.h"
#include "shell/QtWindows.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"
#include "operations/FileSystemTables.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

QString outputFolder;
bool allSaved = true;

// Grabs the window's inside and paints it under a gradient caption bar on a gray canvas, with the
// bold title 6 pixels in from the left and no icon or bevel lines. The canvas is the grab widened
// by two borders and heightened by a caption plus two borders: with a border of 4 and a caption of
// 18, a 400 x 300 grab gives a 408 x 326 image.
QImage Framed(QWidget* window) {
    const QPixmap inside = window->grab();
    const int border = FrameBorderPixels;
    const int caption = FrameCaptionPixels;
    QImage image(inside.width() + 2 * border, inside.height() + caption + 2 * border, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter g(&image);
    QLinearGradient bar(0, 0, image.width(), 0);
    bar.setColorAt(0, QColor(0, 0, 128));
    bar.setColorAt(1, QColor(16, 132, 208));
    // The bar is one pixel shorter than the caption, so a gray row separates it from the window's
    // inside.
    const QRect title(border, border, image.width() - 2 * border, caption - 1);
    g.fillRect(title, bar);
    QFont font = WindowFont();
    font.setBold(true);
    g.setFont(font);
    g.setPen(Qt::white);
    g.drawText(title.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    g.drawPixmap(border, border + caption, inside);
    return image;
}

// A failed write is reported on stderr and clears allSaved instead of stopping, so the remaining
// pictures are still written. Each written path is printed on stdout.
void Save(const QImage& image, const char* name) {
    const QString path = outputFolder + "/" + name;
    if (!image.save(path)) {
        std::fprintf(stderr, "setup_screenshots: cannot write %s\n", qPrintable(path));
        allSaved = false;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Takes the picture of every message window instead of waiting for a click.
class ScreenshotView : public QtSetupView {
public:
    // Shows the message over the setup window and processes events so it is laid out before the
    // grab. It then answers false at once instead of waiting for a click. Every message goes to
    // the same file name, so a later message would replace an earlier picture.
    bool ShowSetupMessage(const std::string& text, const std::string& rightCaption) override {
        frmSetupMessage message(QString::fromStdString(text), QString::fromStdString(rightCaption), Setup());
        message.show();
        QCoreApplication::processEvents();
        Save(Framed(&message), "setup-path-error.png");
        return false;
    }
};

}  // namespace

// The exit code is 2 for a wrong argument count, 1 when the machine cannot be loaded or any
// picture failed to save, and 0 otherwise.
int main(int argc, char** argv) {
    zelvorin::ConnectFileSystemTables();
    if (argc != 2) {
        std::fprintf(stderr, "usage: setup_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    outputFolder = argv[1];
    QApplication app(argc, argv);
    if (QStyle* classic = QStyleFactory::create("Windows")) QApplication::setStyle(classic);
    QApplication::setFont(WindowFont());

    // The src folder receives every setup file, each written with its installed name as its text.
    // The c folder is mounted below as drive C:.
    TestFolder folder;
    std::filesystem::create_directories(folder.File("src"));
    std::filesystem::create_directories(folder.File("c"));
    for (const SetupFile& f : SetupFiles) WriteTextFile(folder.File("src/") + f.SourceName, f.InstalledName);
    // Points the XDG data and config folders into the scratch folder, so the run reads and writes
    // nothing outside it.
    setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
    const std::vector<std::string> images = {folder.File("dos1.img"), folder.File("dos2.img"),
                                             folder.File("blank.img")};
    // Makes two DOS disks and a blank disk of 64 cylinders; the machine file lists all three
    // images.
    WriteDosDisk(images[0], 60, {6, 30, 0x1A2B3C4D}, {{6, 20, 0x5E6F7081}});
    WriteDosDisk(images[1], 40, {6, 30, 0x2468ACE0}, {});
    CreateImage(images[2], 64 * CylinderSectors);
    const std::string machine = WriteMachineFile(folder, images);
    // Appends a C: mount and a StartedPrograms file to the machine file before it is loaded.
    std::ofstream(machine, std::ios::app)
        << "[C:]\nMount=" << folder.File("c") << "\n[System]\nStartedPrograms=" << folder.File("started.txt") << "\n";
    std::string error;
    if (!platform::LoadMachine(machine, error)) {
        std::fprintf(stderr, "setup_screenshots: %s\n", error.c_str());
        return 1;
    }

    // The view must be installed before Setup() is asked for the window that shoot grabs.
    ScreenshotView view;
    SetSetupView(&view);
    frmSetup* w = view.Setup();
    // Processes events first, so pending repaints reach the window before the grab.
    auto shoot = [&](const char* name) {
        QCoreApplication::processEvents();
        Save(Framed(w), name);
    };

    // The background, at the size of a small screen.
    view.Background()->resize(800, 500);
    Save(view.Background()->grab().toImage(), "setup-background.png");

    StartSetup("\"" + folder.File("src") + "\"", folder.Path());
    view.ShowWindows(false);
    shoot("setup-1-welcome.png");
    PressOk();
    shoot("setup-2-folder.png");
    SetFolderText("C:\\Some\\Folder");
    // A path that is not accepted brings up the message, which ScreenshotView saves as
    // setup-path-error.png before the valid folder is typed.
    PressOk();  // the path error
    SetFolderText("C:\\Kestrin");
    PressOk();
    shoot("setup-3-confirm.png");
    PressOk();
    shoot("setup-5-startup.png");
    PressOk();
    shoot("setup-6-group.png");
    PressOk();
    DoubleClickDriveRow(1);
    shoot("setup-7-wizard.png");
    PressOk();
    shoot("setup-8-summary.png");
    PressOk();
    for (int tick = 0; tick < 7; ++tick) HeartbeatTick();
    shoot("setup-9-final.png");

    // The copying stopped by a file in use and by an installation error.
    std::ifstream held(folder.File("c/Kestrin/Zelvan.exe"));
    StartSetup("\"" + folder.File("src") + "\"", folder.Path());
    PressOk();
    SetFolderText("C:\\Kestrin");
    PressOk();
    PressOk();
    shoot("setup-4-file-in-use.png");
    // Releases the file, then removes a source file so that the third run's copy stops with the
    // installation error.
    held.close();
    std::filesystem::remove(folder.File("src/PELLORY.PDF"));
    StartSetup("\"" + folder.File("src") + "\"", folder.Path());
    PressOk();
    SetFolderText("C:\\Kestrin");
    PressOk();
    PressOk();
    shoot("setup-4-installation-error.png");

    // The welcome page on another platform.
    platform::Machine other = platform::CurrentMachine();
    other.Platform = "Windows95";
    platform::SetMachine(other);
    StartSetup("", folder.Path());
    shoot("setup-1-other-platform.png");
    SetSetupView(nullptr);
    return allSaved ? 0 : 1;
}
