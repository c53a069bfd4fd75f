/*
 * Mounts a tmpfs or a read-only bind through Linux mount(2) and ties each mount to an object whose
 * destructor unmounts it. A failed step stores its errno text in one shared string that why()
 * returns; a later success does not clear it.
 */
#include "support/TestMount.h"

#include <QDir>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {

QString &lastReason()
{
    static QString reason;
    return reason;
}

QString failure(const char *step, const QString &target)
{
    return QString::fromUtf8(step) + QStringLiteral(" ") + target + QStringLiteral(": ")
        + QString::fromUtf8(std::strerror(errno));
}

} // namespace

std::unique_ptr<TestMount> TestMount::tmpfs(const QString &directory, qint64 sizeBytes)
{
    QDir().mkpath(directory);
    const QByteArray target = directory.toLocal8Bit();
    const QByteArray options = "size=" + QByteArray::number(sizeBytes);
    if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        lastReason() = failure("mount tmpfs on", directory);
        return nullptr;
    }
    return std::unique_ptr<TestMount>(new TestMount(directory));
}

std::unique_ptr<TestMount> TestMount::readOnlyFile(const QString &file)
{
    const QByteArray target = file.toLocal8Bit();
    if (::mount(target.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0) {
        lastReason() = failure("bind", file);
        return nullptr;
    }
    // Owning the bind before the remount means a failed remount still undoes it on return.
    auto mount = std::unique_ptr<TestMount>(new TestMount(file));
    // Linux ignores MS_RDONLY on the initial bind, so read-only needs this second call; MS_BIND
    // limits the change to this mount point, leaving the underlying filesystem writable.
    if (::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        lastReason() = failure("remount read-only", file);
        return nullptr;
    }
    return mount;
}

QString TestMount::why()
{
    return lastReason();
}

TestMount::~TestMount()
{
    const QByteArray target = m_target.toLocal8Bit();
    // A handle still open on it (a failed test) must not keep the mount: detach it then.
    if (::umount2(target.constData(), 0) != 0)
        ::umount2(target.constData(), MNT_DETACH);
}
