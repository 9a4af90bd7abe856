#pragma once
// A folder that takes no new file while a SealedFolder lives, although the files in it may still be
// written. For root, whom permission bits do not stop, it is made immutable (chattr +i), which needs a
// file system that knows the flag and the right to set it; for any other user its permission bits
// grant no writing.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class SealedFolder {
public:
    explicit SealedFolder(const QString &path) : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            m_sealed = ::chmod(m_path.constData(), 0555) == 0;
            m_byMode = true;
        } else {
            m_sealed = setImmutable(true);
        }
        if (m_sealed && takesNewFile()) {
            unseal();
            m_why = QStringLiteral("the folder still takes new files");
        }
    }
    ~SealedFolder() { unseal(); }
    SealedFolder(const SealedFolder &) = delete;
    SealedFolder &operator=(const SealedFolder &) = delete;

    bool sealed() const { return m_sealed; }
    // Why the folder could not be sealed, for a skipped test.
    QString whyNot() const { return m_why; }

    void unseal()
    {
        if (!m_sealed)
            return;
        if (m_byMode)
            ::chmod(m_path.constData(), 0755);
        else
            setImmutable(false);
        m_sealed = false;
    }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!done)
            m_why = QStringLiteral("cannot make a folder immutable (chattr +i) here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return done;
    }
    bool takesNewFile() const
    {
        const QByteArray probe = m_path + "/.probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(probe.constData());
        return true;
    }

    QByteArray m_path;
    bool m_sealed = false;
    bool m_byMode = false;
    QString m_why;
};
