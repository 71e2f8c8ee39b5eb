#include "shell/QtDesktopNotice.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

namespace zelvorin {

const char* const UnattendedNoticeSummary = "Zelvorin scheduled backup";

namespace {

const char* const NoticeService = "org.freedesktop.Notifications";
const char* const NoticePath = "/org/freedesktop/Notifications";
const char* const NoticeInterface = "org.freedesktop.Notifications";
// The service decides how long the notice stays.
constexpr int ServiceTimeout = -1;
const char* const NoticeConnection = "zelvorin-notices";

// The session bus the environment names now: DBUS_SESSION_BUS_ADDRESS, or the user's bus in the
// runtime folder where a session manager put one. Empty when there is none.
QString SessionBusAddress() {
    const QString named = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty()) return named;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime + "/bus").exists()) return "unix:path=" + runtime + "/bus";
    return {};
}

}  // namespace

bool SendDesktopNotice(const QString& summary, const QString& body) {
    // Unattended runs are hours apart and the session may have changed meanwhile (a new login, a
    // bus started since): each notice connects anew to the bus the environment names, and the
    // connection of the notice before (long since sent) is let go.
    QDBusConnection::disconnectFromBus(NoticeConnection);
    const QString address = SessionBusAddress();
    if (address.isEmpty()) return false;
    return SendDesktopNotice(summary, body, QDBusConnection::connectToBus(address, NoticeConnection));
}

bool SendDesktopNotice(const QString& summary, const QString& body, const QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(NoticeService, NoticePath, NoticeInterface, "Notify");
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
    call << QString("Zelvan") << quint32(0) << QString("drive-harddisk") << summary << body << QStringList()
         << QVariantMap() << qint32(ServiceTimeout);
    // A bus without the service answers with an error that nobody waits for: the run is not held
    // up by a missing or slow notification service.
    call.setAutoStartService(true);
    return bus.send(call);
}

}  // namespace zelvorin
