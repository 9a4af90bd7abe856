#pragma once
// The plain descriptors, whole-file locks, writes and attributes under the POSIX note files, and the
// POSIX side of the types of save_primitives.h. Only save_primitives.h and the *_unix.cpp files of the
// notepad include this.
#include "notepad/note_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>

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
    bool valid() const { return m_fd >= 0; }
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

inline bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks the whole file with both kinds of lock that Linux keeps apart: an open-file-description lock
// (fcntl), which holders that use POSIX locks see, and a flock(2) lock, which the flock command and many
// programs take. Both belong to the open file, so two opens in this very program conflict as two
// programs would. Returns 0, or the errno of the failure, having taken neither; a file system without
// locks counts as success, as there is nobody to conflict.
int lockWholeFile(int fd, bool exclusive);

// Marks a file the program has just created as being written: an open-file-description lock, which
// nobody else takes on such a file, and a flock(2) lock where it can be had.
void lockNewFile(int fd);

inline bool isLockConflict(int e)
{
    return e == EAGAIN || e == EACCES || e == EWOULDBLOCK;
}

// Whether any open file holds a lock of either kind on the file; true also when the system cannot say.
bool isLockedByAnyone(int fd);

// Writes all the bytes; 0 or errno.
int writeAll(int fd, const char *data, qsizetype size);

// The open file's folder and its name there, found from what was opened (whatever links or other names
// led to it) and checked to name that very file: the folder's descriptor and *name, or an invalid one
// when the file has no name that can be found (removed, or no /proc to ask).
Descriptor folderOf(int fd, const struct stat &opened, QByteArray *name, QString *folderPath = nullptr);

// Gives a new file exactly the note's owner, group, permission bits and extended attributes (ACLs
// among them, none inherited from its folder); 0 or errno.
int giveNoteAttributes(int file, int note, const struct stat &noteStat);

// Creates a new file under the prefix with a fresh tag in the folder, locked as being written; its
// descriptor and *name, or an invalid one and errno.
Descriptor createProgramFile(int folder, const QByteArray &prefix, mode_t mode, QByteArray *name);

// The types a save works with (see save_primitives.h). A folder stays open as a descriptor, so that
// every step of a save is made relative to the very folder that was checked, whatever is renamed
// meanwhile; its path is kept for the messages.
using File = Descriptor;
using SystemError = int;
using Name = QByteArray;
using NameView = QByteArrayView;
using NoteInfo = struct stat;

struct Folder {
    Descriptor fd;
    QString path;
    bool valid() const { return fd.valid(); }
    int get() const { return fd.get(); }
};

// The steps of save_primitives.h that are one call on POSIX systems.
inline SystemError lastError() { return errno; }
inline bool isRefusal(SystemError code)
{
    return code == EACCES || code == EPERM || code == EROFS || code == ENAMETOOLONG;
}
inline bool isNameTaken(SystemError code) { return code == EEXIST; }
inline QString nameText(const Name &name) { return QFile::decodeName(name); }
inline Name nameFromText(const QString &text) { return QFile::encodeName(text); }
inline Name asciiName(QByteArrayView ascii) { return ascii.toByteArray(); }
inline qint64 sizeOf(const NoteInfo &info) { return info.st_size; }
inline quint64 linkCount(const NoteInfo &info) { return info.st_nlink; }
inline bool replaceMayEmptyName() { return false; } // a rename puts the new note in place in one step
inline QString pathIn(const Folder &folder, const Name &name)
{
    return (folder.path.endsWith(u'/') ? folder.path : folder.path + u'/') + QFile::decodeName(name);
}
inline void removeFile(const Folder &folder, const Name &name) { ::unlinkat(folder.get(), name.constData(), 0); }
inline Folder sameFolder(const Folder &folder) { return Folder{Descriptor(::dup(folder.get())), folder.path}; }
inline File createCopyFile(const Folder &folder, const Name &prefix, const NoteInfo &, Name *name)
{
    return createProgramFile(folder.get(), prefix, 0600, name);
}
inline SystemError flush(const File &file) { return ::fsync(file.get()) == 0 ? 0 : errno; }
inline void releaseForMove(File *) {} // a descriptor keeps no rename out
inline SystemError holdCopy(const Folder &, const Name &, File *) { return 0; } // open and locked since made
inline bool canReadNote(const File &note) { return (::fcntl(note.get(), F_GETFL) & O_ACCMODE) == O_RDWR; }
inline SystemError reserveRoom(const File &file, qint64 length)
{
    return ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(length)) == 0 ? 0 : errno;
}
inline SystemError setLength(const File &file, qint64 length)
{
    return ::ftruncate(file.get(), off_t(length)) == 0 ? 0 : errno;
}

}
