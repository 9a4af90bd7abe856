// The second way of a save: the note's own file rewritten, behind a synced copy of its old content.
#include "notepad/save_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <vector>

namespace notepad {

int copyContent(int from, int to, off_t *copied)
{
    off_t in = 0, out = 0;
    bool kernelCopies = true;
    std::vector<char> buffer;
    for (;;) {
        ssize_t done;
        if (kernelCopies) {
            // The kernel copies where it can, without passing the bytes through the program.
            done = ::copy_file_range(from, &in, to, &out, size_t(1) << 30, 0);
            if (done < 0 && in == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernelCopies = false;
                continue;
            }
        } else {
            buffer.resize(size_t(1) << 20);
            done = ::pread(from, buffer.data(), buffer.size(), in);
            if (done > 0) {
                if (::lseek(to, out, SEEK_SET) != out)
                    return errno;
                if (const int e = writeAll(to, buffer.data(), done))
                    return e;
                in += done;
                out += done;
            }
        }
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (done == 0)
            break;
    }
    *copied = out;
    return 0;
}

bool rewriteInPlace(const SaveTarget &target, QByteArrayView content, NoteError *error)
{
    const int note = target.note.get();
    if ((::fcntl(note, F_GETFL) & O_ACCMODE) != O_RDWR) {
        *error = target.error(NoteError::Reason::NoPermission); // the old content cannot be read for its copy
        return false;
    }
    OldCopy copy;
    if (!makeOldCopy(target, &copy, error))
        return false;
    const off_t oldSize = target.noteStat.st_size;
    // Room taken beyond the end is given back by setting the length, on every way out.
    const auto giveBack = [&](off_t size) { return ::ftruncate(note, size) == 0; };
    // Room for a longer note is taken first where the file system can, so that a full disk stops the
    // save before the note changes.
    if (content.size() > oldSize && ::fallocate(note, FALLOC_FL_KEEP_SIZE, 0, off_t(content.size())) != 0
        && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        const int e = errno;
        giveBack(oldSize);
        removeOldCopy(&copy);
        *error = target.error(e);
        return false;
    }

    int e = ::lseek(note, 0, SEEK_SET) == 0 ? 0 : errno;
    if (e == 0)
        e = writeAll(note, content.data(), content.size());
    if (e == 0 && !giveBack(off_t(content.size())))
        e = errno;
    if (e == 0 && ::fsync(note) != 0)
        e = errno;
    if (e == 0) {
        removeOldCopy(&copy);
        return true;
    }
    // The note may be half written: the old content goes back from the copy; if that fails too, the
    // copy stays and the player is told where it is.
    off_t restored = 0;
    if (copyContent(copy.file.get(), note, &restored) == 0 && restored == oldSize && giveBack(oldSize)
        && ::fsync(note) == 0) {
        removeOldCopy(&copy);
        *error = target.error(e);
        return false;
    }
    giveBack(oldSize > restored ? oldSize : restored);
    *error = target.error(e);
    error->setKept(NoteError::Kept::OldCopy, copy.path);
    return false;
}

}
