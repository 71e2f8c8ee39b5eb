// The window tests run on Qt's offscreen platform with the classic style the program uses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>
#include <cstdio>

#include "shell/QtWindows.h"
#include "tests/support/FenceWatch.h"
#include "operations/FileSystemTables.h"

namespace {

// The offscreen platform says for every raised window that it cannot raise windows; the tests
// keep their output for what matters.
QtMessageHandler previousHandler = nullptr;

void FilterPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith("This plugin does not support")) return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
    zelvorin::ConnectFileSystemTables();
    previousHandler = qInstallMessageHandler(FilterPlatformNoise);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (QStyle* classic = QStyleFactory::create("Windows")) QApplication::setStyle(classic);
    QApplication::setFont(zelvorin::WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    zelvorin::testsupport::WatchWriteFence();
    return RUN_ALL_TESTS();
}
