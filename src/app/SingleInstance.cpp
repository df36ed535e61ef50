#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalSocket>
#include <chrono>
#include <thread>

#include "platform/xdg/XdgPaths.h"

namespace tavelo {
namespace {

constexpr char kToggleRequest[] = "toggle\n";

std::filesystem::path sessionFolder() {
    if (auto runtime = platform::runtimeDirectory()) {
        return *runtime;
    }
    return std::filesystem::temp_directory_path() / ("tavelo-" + std::to_string(::getuid()));
}

bool askRunningInstanceToToggle(const std::filesystem::path& socketPath) {
    // The first instance may still be starting: give it a moment to listen.
    for (int attempt = 0; attempt < 40; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(socketPath.string()));
        if (socket.waitForConnected(250)) {
            socket.write(kToggleRequest);
            socket.waitForBytesWritten(1000);
            socket.waitForReadyRead(1000);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(std::function<void()> onToggleRequest,
                                                      platform::Log& log) {
    const auto folder = sessionFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto lockPath = folder / "tavelo.lock";
    const auto socketPath = folder / "tavelo.socket";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        log.write("Cannot open " + lockPath.string() + "; running without the one-instance check");
        auto instance = std::unique_ptr<SingleInstance>(new SingleInstance(-1, std::move(onToggleRequest)));
        return instance;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (!askRunningInstanceToToggle(socketPath)) {
            log.write("Tavelo is already running but does not answer on " + socketPath.string());
        }
        return nullptr;
    }
    auto instance = std::unique_ptr<SingleInstance>(new SingleInstance(fd, std::move(onToggleRequest)));
    instance->listen(socketPath, log);
    return instance;
}

SingleInstance::SingleInstance(int lockFd, std::function<void()> onToggleRequest)
    : lockFd_(lockFd), onToggleRequest_(std::move(onToggleRequest)) {}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

void SingleInstance::listen(const std::filesystem::path& socketPath, platform::Log& log) {
    // Holding the lock, any socket file left there is a dead instance's.
    QLocalServer::removeServer(QString::fromStdString(socketPath.string()));
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(QString::fromStdString(socketPath.string()))) {
        log.write("Cannot listen on " + socketPath.string() + ": " +
                  server_.errorString().toStdString());
        return;
    }
    QObject::connect(&server_, &QLocalServer::newConnection, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->canReadLine() && socket->readLine() == kToggleRequest) {
                    socket->write("ok\n");
                    socket->flush();
                    onToggleRequest_();
                }
            });
        }
    });
}

}  // namespace tavelo
