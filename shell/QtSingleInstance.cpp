#include "shell/QtSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>

#include "state/InstanceLock.h"
#include "state/ProgramState.h"
#include "shell/frmMain.h"

namespace zelvorin {

QtSingleInstance::QtSingleInstance(QString folder) : folder_(std::move(folder)) {
    // The same folder zelvan-cli looks in to see whether Zelvan runs.
    if (folder_.isEmpty()) folder_ = QString::fromStdString(InstanceFolder());
    // A runtime folder made here is the user's own, as the session's runtime folder is.
    if (!QDir(folder_).exists() && QDir().mkpath(folder_))
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QtSingleInstance::~QtSingleInstance() {
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);  // closing the descriptor releases the lock
}

bool QtSingleInstance::OtherInstanceRunning(std::function<void(std::int64_t)> onRestore) {
    const QByteArray path = QFile::encodeName(LockPath());
    lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A folder where no lock can be made cannot tell instances apart: run.
    if (lockFd_ < 0) return false;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        return true;
    }
    onRestore_ = std::move(onRestore);
    server_ = new QLocalServer(this);
    QLocalServer::removeServer(SocketPath());  // left by an instance that did not end cleanly
    server_->listen(SocketPath());
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) return;
                const QByteArray line = socket->readLine().trimmed();
                socket->disconnectFromServer();
                // Restoring the window lays it out and lists the browser, which lets events
                // through; the socket may be deleted meanwhile, so the request runs on its own.
                bool ok = false;
                const qint64 handle = line.startsWith("RESTORE ") ? line.mid(8).toLongLong(&ok) : 0;
                if (ok && onRestore_)
                    QMetaObject::invokeMethod(
                        this, [this, handle] { onRestore_(handle); }, Qt::QueuedConnection);
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return false;
}

bool QtSingleInstance::AskToRestore(std::int64_t handle, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write("RESTORE " + QByteArray::number(static_cast<qint64>(handle)) + "\n");
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

void RestoreMainWindow(std::int64_t handle) {
    frmMain* main = frmMain::Instance();
    if (!main || handle == 0 || handle != MainWindowHandle) return;
    if (main->isMinimized())
        main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    else if (main->isMaximized())
        main->showNormal();
    main->show();
    main->raise();
    main->activateWindow();
}

}  // namespace zelvorin
