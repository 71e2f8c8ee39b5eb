// Desktop notifications through the freedesktop notification service on the session bus: how
// an unattended scheduled run ended reaches the user even when the program's window is
// minimised or covered. Without a session bus, or with no service on it, nothing is shown and
// nothing fails.
#pragma once
#include <QDBusConnection>
#include <QString>

namespace zelvorin {

// Sends one notification ("Zelvan" as the application's name) without waiting for the service's
// answer, on the session bus the environment names now. Answers whether the message left on a
// connected bus.
bool SendDesktopNotice(const QString& summary, const QString& body);
// The same on a given bus.
bool SendDesktopNotice(const QString& summary, const QString& body, const QDBusConnection& bus);

// The summary of the notice of an unattended run.
extern const char* const UnattendedNoticeSummary;

}  // namespace zelvorin
