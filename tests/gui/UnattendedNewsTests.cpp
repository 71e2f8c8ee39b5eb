// News of a scheduled run that nobody watched: the main window's timer starts it while the user
// works in another program; its outcome goes to the status line, to the settings file, where the
// next start shows it again, and to the desktop through the notification service on the session
// bus. The bus is a dbus-daemon of the test's own; the service on it is a recorder that answers
// as a notification daemon does. Without a bus the run ends the same, with no notice.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStatusBar>
#include <QThread>
#include <QVariantMap>
#include <mutex>

#include "checks/IntegritySchedule.h"
#include "platform/Controls.h"
#include "platform/ForegroundWindow.h"
#include "shell/QtDesktopNotice.h"
#include "shell/QtSchedule.h"
#include "schedule/Schedule.h"
#include "schedule/UnattendedNews.h"
#include "shell/frmAuto.h"
#include "shell/QtStartup.h"
#include "shell/Startup.h"
#include "shell/frmMain.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

constexpr std::uint16_t BackedUpFlags = FlagPaired | FlagBackedUp | FlagVerified | FlagBootValid;

// What the notification service got: the arguments of each Notify call, answered with the
// notice's number as a notification daemon answers. The bus delivers on a thread of its own.
class NotificationRecorder : public QDBusVirtualObject {
public:
    struct Notice {
        QString App, Summary, Body;
    };
    std::vector<Notice> Received() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return notices_;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.Notifications" || message.member() != "Notify") return false;
        const QList<QVariant> args = message.arguments();
        if (args.size() != 8) return false;
        uint number = 0;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            notices_.push_back({args[0].toString(), args[3].toString(), args[4].toString()});
            number = static_cast<uint>(notices_.size());
        }
        connection.send(message.createReply(QVariant::fromValue(number)));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    mutable std::mutex lock_;
    std::vector<Notice> notices_;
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
        Ready = service.isConnected() && service.registerVirtualObject("/org/freedesktop/Notifications", &Recorder) &&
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
        while (Recorder.Received().size() < count && waited.elapsed() < 5000) {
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
        // C: backed up and verified; no drive is marked for automatic backups, so the run touches
        // no disk. Full backups, daily, due ten seconds ago; the user is in another program, and
        // the schedule does not wait for the user.
        FillLogicalDrives({{6, BackedUpFlags, 36525.96875, SelectedForBackup}});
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
    // The integrity check runs after every backup.
    Options.IntOption = IntAlways;
    const double due = Options.AutoTime;
    main->Timer1Timer();
    ASSERT_GT(Options.AutoTime, due) << "the scheduled run did not start";

    const std::string outcome = ReadUnattendedOutcome();
    EXPECT_EQ(outcome.rfind("Scheduled backup of Friday 31 December 1999 23:15 complete \u2014 0 drives, 0 errors", 0),
              0u)
        << outcome;
    EXPECT_NE(outcome.find("; integrity check: "), std::string::npos) << outcome;
    EXPECT_EQ(main->OutcomeText().toStdString(), "While you were away: " + outcome);
    bus.WaitForNotices(1);
    const auto notices = bus.Recorder.Received();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].App, "Zelvan");
    EXPECT_EQ(notices[0].Summary, UnattendedNoticeSummary);
    EXPECT_EQ(notices[0].Body.toStdString(), outcome);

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
