#pragma once
// The plain descriptors and whole-file locks under the note files: the table of open files holds its
// notes with them, and a save locks the note it replaces and the files it writes beside it.
#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace notepad {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

inline bool hasWriteBits(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Takes an open-file-description lock on the whole file. Such locks belong to the open file, not to
// the process, so two opens in this very program conflict as two programs would. Returns 0, or the
// errno of the failure; a file system without locks counts as success, as there is nobody to conflict.
inline int lockWholeFile(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return 0;
    const int e = errno;
    return (e == ENOLCK || e == EINVAL || e == EOPNOTSUPP) ? 0 : e;
}

inline bool isLockConflict(int e)
{
    return e == EAGAIN || e == EACCES || e == EWOULDBLOCK;
}

// Whether any open file holds a lock on the file; true also when the file system cannot say.
inline bool isLockedByAnyone(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

}
