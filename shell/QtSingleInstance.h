// One running Zelvan per user: a lock file in the user's runtime folder says that an instance
// runs, and a local socket beside it lets a second start ask the first to restore its window.
#pragma once
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace zelvorin {

class QtSingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` holds the lock and the socket; empty = the user's runtime folder.
    explicit QtSingleInstance(QString folder = QString());
    ~QtSingleInstance() override;

    // Takes the lock. True when another instance holds it (this one must end); otherwise this
    // instance now owns the lock and listens for restore requests, which it hands to onRestore
    // with the window handle the second start read from the settings file.
    bool OtherInstanceRunning(std::function<void(std::int64_t)> onRestore);
    // Sent by a second start: asks the running instance to restore the window `handle`.
    bool AskToRestore(std::int64_t handle, int timeoutMs = 2000);

    QString LockPath() const { return folder_ + "/zelvan.lock"; }
    QString SocketPath() const { return folder_ + "/zelvan.socket"; }

private:
    QString folder_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void(std::int64_t)> onRestore_;
};

// What the running instance does with a restore request: the show-window call with the restore
// command, for the main window when the handle is its own (a handle of 0 or of a window that no
// longer exists restores nothing).
void RestoreMainWindow(std::int64_t handle);

}  // namespace zelvorin
