// What a note is besides its bytes, given to the files a save writes beside it.
#include "notepad/save_primitives.h"

#include <QByteArrayList>

#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>

namespace notepad {
namespace {

constexpr char AccessAcl[] = "system.posix_acl_access";

// The inode flags a player or administrator sets (chattr), as against those the file system keeps for
// itself (extents, inline data, ...).
constexpr unsigned ChosenFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_IMMUTABLE_FL
        | FS_APPEND_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_DIRSYNC_FL
        | FS_TOPDIR_FL | FS_NOCOW_FL | FS_PROJINHERIT_FL | FS_NOCOMP_FL | FS_DAX_FL;

unsigned inodeFlags(int fd)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? unsigned(flags) : 0;
}

// The names of a file's extended attributes; a file system without them has none.
int attributeNames(int fd, QByteArrayList *names)
{
    names->clear();
    QByteArray list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS ? 0 : errno;
        list.resize(size);
        const ssize_t got = ::flistxattr(fd, list.data(), size_t(size));
        if (got >= 0) {
            list.truncate(got);
            break;
        }
        if (errno != ERANGE)
            return errno;
    }
    *names = list.split('\0');
    names->removeAll(QByteArray());
    return 0;
}

// One attribute's value: 0, ENODATA when there is none, or errno.
int attribute(int fd, const char *name, QByteArray *value)
{
    for (;;) {
        ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return errno;
        value->resize(size);
        size = ::fgetxattr(fd, name, value->data(), size_t(value->size()));
        if (size >= 0) {
            value->truncate(size);
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

// Gives the new file exactly the extended attributes of the note (ACLs are among them); 0 or errno.
int copyAttributes(int note, int file)
{
    QByteArrayList noteNames, fileNames;
    if (const int e = attributeNames(note, &noteNames))
        return e;
    for (const QByteArray &name : std::as_const(noteNames)) {
        QByteArray value;
        if (const int e = attribute(note, name.constData(), &value)) {
            if (e == ENODATA)
                continue; // removed meanwhile
            return e;
        }
        if (::fsetxattr(file, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return errno;
    }
    // A new file may have inherited attributes of its own, such as the folder's default ACL.
    if (const int e = attributeNames(file, &fileNames))
        return e;
    for (const QByteArray &name : std::as_const(fileNames))
        if (!noteNames.contains(name) && ::fremovexattr(file, name.constData()) != 0 && errno != ENODATA)
            return errno;
    return 0;
}

bool dropAccessAcl(int fd)
{
    return ::fremovexattr(fd, AccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
}

}

int giveNoteAttributes(int file, int note, const struct stat &noteStat)
{
    struct stat st;
    if (::fstat(file, &st) != 0)
        return errno;
    if ((st.st_uid != noteStat.st_uid || st.st_gid != noteStat.st_gid)
        && ::fchown(file, noteStat.st_uid, noteStat.st_gid) != 0)
        return errno;
    if (::fchmod(file, noteStat.st_mode & 07777) != 0)
        return errno;
    if (const int e = copyAttributes(note, file))
        return e;
    // Flags that the new file lacks, or has from its folder, would change what the note is.
    if ((inodeFlags(note) & ChosenFlags) != (inodeFlags(file) & ChosenFlags))
        return EPERM;
    // A change the system refused silently (a set-group-ID bit, for one) counts as refused.
    if (::fstat(file, &st) != 0)
        return errno;
    return st.st_uid == noteStat.st_uid && st.st_gid == noteStat.st_gid
                    && (st.st_mode & 07777) == (noteStat.st_mode & 07777)
            ? 0
            : EPERM;
}

void giveCopyAccess(const File &copyFile, const File &noteFile, const NoteInfo &noteStat)
{
    const int copy = copyFile.get(), note = noteFile.get();
    // Made 0600 by the saver, the copy is closed to everyone else so far, whatever its folder's
    // default ACL gives: with no group bits its mask grants nothing.
    struct stat st;
    bool sameOwner = ::fstat(copy, &st) == 0
            && ((st.st_uid == noteStat.st_uid && st.st_gid == noteStat.st_gid)
                || ::fchown(copy, noteStat.st_uid, noteStat.st_gid) == 0);
    if (sameOwner) {
        QByteArray acl;
        const int e = attribute(note, AccessAcl, &acl);
        sameOwner = ::fchmod(copy, noteStat.st_mode & 0777) == 0
                && (e == ENODATA || e == ENOTSUP ? dropAccessAcl(copy)
                                 : e == 0 && ::fsetxattr(copy, AccessAcl, acl.constData(), size_t(acl.size()), 0) == 0);
    }
    // Where the copy cannot be the note's owner's as the note is, its mode or group could open it to
    // others than the note's readers: it stays the saver's alone.
    if (!sameOwner) {
        dropAccessAcl(copy);
        ::fchmod(copy, 0600);
    }
}

bool letsNamesGo(const Folder &folder)
{
    return (inodeFlags(folder.get()) & FS_APPEND_FL) == 0; // chattr +a
}

}
