#include "notepad/save_primitives.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>

namespace notepad {
namespace {

bool noLocksHere(int e)
{
    return e == ENOLCK || e == EINVAL || e == EOPNOTSUPP || e == ENOSYS;
}

int setOfdLock(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

}

int lockWholeFile(int fd, bool exclusive)
{
    int e = setOfdLock(fd, exclusive ? F_WRLCK : F_RDLCK);
    if (e != 0 && !noLocksHere(e))
        return e;
    const bool ofdTaken = e == 0;
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
        return 0;
    e = errno;
    if (noLocksHere(e))
        return 0;
    if (ofdTaken)
        setOfdLock(fd, F_UNLCK);
    return e;
}

void lockNewFile(int fd)
{
    setOfdLock(fd, F_WRLCK);
    (void)::flock(fd, LOCK_EX | LOCK_NB);
}

bool isLockedByAnyone(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK)
        return true;
    // flock(2) has no test: a lock taken and given back at once says that nobody else holds one.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return !noLocksHere(errno);
    ::flock(fd, LOCK_UN);
    return false;
}

int writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size_t(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += done;
        size -= done;
    }
    return 0;
}

SystemError syncFolder(const Folder &folder)
{
    if (::fsync(folder.get()) == 0)
        return 0;
    // A file system that cannot sync folders has nothing more to make durable.
    return errno == EINVAL || errno == EROFS ? 0 : errno;
}

Descriptor folderOf(int fd, const struct stat &opened, QByteArray *name, QString *folderPath)
{
    // The kernel keeps the path by which the file was reached last, links resolved.
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    QByteArray path(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(link, path.data(), size_t(path.size()));
    if (length <= 0 || length >= path.size() || path[0] != '/')
        return Descriptor();
    path.truncate(length);
    const qsizetype slash = path.lastIndexOf('/');
    *name = path.mid(slash + 1);
    const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        dir.reset(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A removed file's path ends in " (deleted)"; a renamed folder may now hold something else: only
    // an entry that is the opened file itself counts.
    struct stat named;
    if (!dir.valid() || ::fstatat(dir.get(), name->constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !sameFile(named, opened))
        return Descriptor();
    if (folderPath)
        *folderPath = QFile::decodeName(folder);
    return dir;
}

}
