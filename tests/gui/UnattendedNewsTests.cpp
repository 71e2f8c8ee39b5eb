// News of a scheduled run that nobody watched: the main window's timer starts it while the user
// works in another program; its outcome goes to the status line, to the settings file, where the
// next start shows it again, and to the desktop through the notification service on the session
// bus. The bus is a dbus-daemon of the test's own; the service on it is a recorder that answers
// as a notification daemon does. Without a bus the run ends the same, with no notice.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QStatusBar>
#include <QThread>
#include <QVariantMap>

#include "platform/Controls.h"
#include "platform/ForegroundWindow.h"
#include "schedule/QtDesktopNotice.h"
#include "schedule/QtSchedule.h"
#include "schedule/Schedule.h"
#include "schedule/UnattendedNews.h"
#include "schedule/frmAuto.h"
#include "shell/QtStartup.h"
#include "shell/Startup.h"
#include "shell/frmMain.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

constexpr std::uint16_t BackedUpFlags = FlagPaired | FlagBackedUp | FlagVerified | FlagBootValid;

// What the notification service got: the arguments of each Notify call.
class NotificationRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString App, Summary, Body;
    };
    std::vector<Notice> Notices;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        Notices.push_back({app, summary, body});
        return static_cast<uint>(Notices.size());
    }
};

// A session bus of the test's own, with the recorder as its notification service.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::string& socket) {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address",
                                      "--address=unix:path=" + QString::fromStdString(socket)});
        if (!daemon_.waitForStarted(10000) || !daemon_.waitForReadyRead(10000)) return;
        Address = QString::fromUtf8(daemon_.readLine()).trimmed();
        QDBusConnection service = QDBusConnection::connectToBus(Address, "notice-service");
        Ready = service.isConnected() &&
                service.registerObject("/org/freedesktop/Notifications", &Recorder, QDBusConnection::ExportAllSlots) &&
                service.registerService("org.freedesktop.Notifications");
    }
    ~PrivateSessionBus() {
        QDBusConnection::disconnectFromBus("notice-service");
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    // Lets the bus deliver, for at most a few seconds of real time.
    void WaitForNotices(std::size_t count) {
        QElapsedTimer waited;
        waited.start();
        while (Recorder.Notices.size() < count && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    QString Address;
    bool Ready = false;
    NotificationRecorder Recorder;

private:
    QProcess daemon_;
};

class UnattendedNews : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        PendingState = 0;
        BackupNowRun = false;
        // C: backed up, verified and marked for automatic backups; nothing to copy, so the run
        // touches no disk. Full backups, daily, due ten seconds ago; the user is in another
        // program, and the schedule does not wait for the user.
        FillLogicalDrives({{6, BackedUpFlags, 36525.96875, SelectedForAutomatic}});
        pc::SetControlEnabled(pc::Command2, true);
        Options.AutoOptions = AutoDaily | AutoFullBackup;
        Options.AutoTime = pc::Now() - 10 / 86400.0;
        Options.Flags &= ~AutoWait;
        pc::SetForegroundWindowSource([] { return pc::ForegroundWindowInfo{5, "XTerm"}; });
        main = std::make_unique<frmMain>();
        main->Timer1->stop();
        main->showMaximized();
        main->ShowFullLayout();
        StartupDone = true;
        UiReady = true;
        Flush();
    }
    void TearDown() override {
        pc::SetForegroundWindowSource({});
        main.reset();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        GuiTest::TearDown();
    }
    std::unique_ptr<frmMain> main;
};

TEST_F(UnattendedNews, ARunOfTheTimerIsToldOnTheDesktopTheStatusLineAndAtTheNextStart) {
    PrivateSessionBus bus(folder.File("bus"));
    ASSERT_TRUE(bus.Ready) << "dbus-daemon did not start";
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address.toUtf8());
    const double due = Options.AutoTime;
    main->Timer1Timer();
    ASSERT_GT(Options.AutoTime, due) << "the scheduled run did not start";

    const std::string outcome = ReadUnattendedOutcome();
    EXPECT_EQ(outcome.rfind("Scheduled backup of Friday 31 December 1999 23:15 complete \u2014 1 drive, 0 errors", 0),
              0u)
        << outcome;
    EXPECT_EQ(main->OutcomeText().toStdString(), "While you were away: " + outcome);
    bus.WaitForNotices(1);
    ASSERT_EQ(bus.Recorder.Notices.size(), 1u);
    EXPECT_EQ(bus.Recorder.Notices[0].App, "Zelvan");
    EXPECT_EQ(bus.Recorder.Notices[0].Summary, UnattendedNoticeSummary);
    EXPECT_EQ(bus.Recorder.Notices[0].Body.toStdString(), outcome);

    // A run the user started (Backup Now) is no news.
    SaveUnattendedOutcome("");
    main->ShowOutcome({});
    frmAuto* w = frmAuto::Open(MainScheduleWindows());
    w->Command2->click();
    Flush();
    EXPECT_TRUE(BackupNowRun);
    EXPECT_TRUE(ReadUnattendedOutcome().empty());
    EXPECT_TRUE(main->OutcomeText().isEmpty());
}

TEST_F(UnattendedNews, WithoutASessionBusTheRunEndsTheSameWithoutANotice) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder.File("no-bus")).c_str());
    EXPECT_FALSE(SendDesktopNotice("Zelvorin", "nothing listens"));
    const double due = Options.AutoTime;
    main->Timer1Timer();
    EXPECT_GT(Options.AutoTime, due);
    EXPECT_FALSE(ReadUnattendedOutcome().empty());
    EXPECT_EQ(Busy, 0);
}

TEST_F(UnattendedNews, TheNextStartShowsTheLastUnattendedRun) {
    main.reset();
    const std::string outcome =
        "Scheduled backup of Friday 31 December 1999 02:00 complete \u2014 1 drive, 2 errors, 0 relocations";
    PrepareSituation(folder, DriveSituation::BackedUpAndVerified,
                     "[Options]\nFlag=49152\nAutoOptions=260\nLastUnattended=" + outcome + "\n");
    testsupport::TestFolder instanceFolder;
    QtStartupWindows windows{QString::fromStdString(instanceFolder.Path())};
    ASSERT_EQ(RunStartup("", windows), StartupResult::Running);
    EXPECT_EQ(windows.Main()->OutcomeText().toStdString(), "While you were away: " + outcome);
    windows.Main()->close();
}

}  // namespace

#include "UnattendedNewsTests.moc"
