#include "notepad/note_store.h"

#include "notepad/save_primitives.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace notepad {

NoteError systemError(Action action, int errnoValue, const QString &path)
{
    const auto error = [&](Reason reason) { return NoteError(action, reason, path); };
    switch (errnoValue) {
    case ENOENT:
        // A save creates its file, so only a missing folder stops it.
        return error(action != Action::Save && QFileInfo(QFileInfo(path).absolutePath()).isDir() ? Reason::Missing
                                                                                               : Reason::FolderGone);
    case ENOTDIR:
        return error(Reason::FolderGone);
    case EISDIR:
        return error(Reason::IsFolder);
    case EACCES:
    case EPERM: {
        struct stat st;
        const QByteArray name = QFile::encodeName(path);
        const bool readOnly = action != Action::Read && ::stat(name.constData(), &st) == 0
                && !hasWriteBits(st.st_mode);
        return error(readOnly ? Reason::ReadOnly : Reason::NoPermission);
    }
    case EROFS:
        return error(Reason::ReadOnly);
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
    case EEXIST: // another program took the note's name meanwhile
        return error(Reason::InUse);
    case ENOSPC:
    case EDQUOT:
        return error(Reason::DiskFull);
    case EFBIG:
    case EOVERFLOW:
        return error(Reason::TooLarge);
    default:
        return NoteError(action, Reason::Other, path, QString::fromLocal8Bit(std::strerror(errnoValue)));
    }
}

NoteError holdNote(const QString &path, NoteHandle *handle, FileId *id)
{
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a pipe or device among the names cannot stall the program.
    Descriptor fd(::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return systemError(Action::Open, errno, path);
    if (!S_ISREG(st.st_mode))
        return NoteError(Action::Open, S_ISDIR(st.st_mode) ? Reason::IsFolder : Reason::NotAFile, path);
    // The mode bits decide, for root too, who would otherwise open any file for writing.
    if (!hasWriteBits(st.st_mode))
        return NoteError(Action::Open, Reason::ReadOnly, path);
    if (const int e = lockWholeFile(fd.get(), false))
        return isLockConflict(e) ? NoteError(Action::Open, Reason::InUse, path) : systemError(Action::Open, e, path);
    *id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    *handle = fd.release();
    return {};
}

SystemError bytesLeft(NoteHandle note, qint64 *left)
{
    struct stat st;
    if (::fstat(int(note), &st) != 0)
        return errno;
    const off_t position = ::lseek(int(note), 0, SEEK_CUR);
    *left = position < 0 ? 0 : std::max<qint64>(st.st_size - position, 0);
    return 0;
}

SystemError readSome(NoteHandle note, char *into, qsizetype size, qsizetype *got)
{
    for (;;) {
        const ssize_t done = ::read(int(note), into, size_t(size));
        if (done >= 0) {
            *got = done;
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

void releaseNote(NoteHandle handle)
{
    if (handle != NoHandle)
        ::close(int(handle));
}

}
