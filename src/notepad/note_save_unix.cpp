// NoteSave's steps on POSIX systems: the note opened as the system follows the player's path, every
// later step relative to what was opened, a new note created, and the first way of a save, replacing
// the note by rename. See save_core.h for the two ways and the program's files.
#include "notepad/save_core.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace notepad {
namespace {

constexpr int OpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Files of the kernel's own file systems (/proc, /sys, ...) look plain but are no notes.
bool isKernelFile(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (fs.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// Whether the system would refuse to open the note to create it, as an editor that saves by creating
// does: root or a third user writing another user's file in a sticky folder that others may write
// (fs.protected_regular). Asked of the kernel itself, whose setting decides.
bool kernelRefusesPlanted(const QString &path, const struct stat &note, int folder)
{
    struct stat dir;
    if (folder < 0 || ::fstat(folder, &dir) != 0 || !(dir.st_mode & S_ISVTX) || !(dir.st_mode & (S_IWOTH | S_IWGRP))
        || note.st_uid == dir.st_uid || note.st_uid == ::geteuid())
        return false;
    const Descriptor again(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | OpenFlags, 0600));
    return !again.valid() && errno == EACCES;
}

bool sameContentState(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}

// Opened so that the system applies its protections (fs.protected_symlinks among them), and locked
// exclusively so that nobody opens it halfway and no holder loses it. A dangling link creates the file
// it names, as the system allows.
bool NoteSave::openNote(const HeldByNotepad &heldByNotepad, bool)
{
    const QByteArray path = QFile::encodeName(m_target.path);
    Descriptor &note = m_target.note;
    note.reset(::open(path.constData(), O_RDWR | OpenFlags));
    if (!note.valid() && errno == EACCES)
        note.reset(::open(path.constData(), O_WRONLY | OpenFlags)); // a note that may be written, not read
    if (!note.valid() && errno == ENOENT) {
        struct stat link;
        if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return openNewNoteFolder();
        note.reset(::open(path.constData(), O_RDWR | O_CREAT | OpenFlags, 0666));
        m_target.createdThroughLink = note.valid();
    }
    if (!note.valid())
        return failWith(errno);
    struct stat &st = m_target.info;
    if (::fstat(note.get(), &st) != 0)
        return failWith(errno);
    if (!S_ISREG(st.st_mode) || isKernelFile(note.get()))
        return fail(S_ISDIR(st.st_mode) ? Reason::IsFolder : Reason::NotAFile);
    m_target.id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    m_target.existed = !m_target.createdThroughLink;
    // The mode bits decide, for root too, who would otherwise write any file.
    if (!hasWriteBits(st.st_mode))
        return fail(Reason::ReadOnly);
    if (heldByNotepad(m_target.id))
        return fail(Reason::HeldByNotepad);
    if (const int e = lockWholeFile(note.get(), true))
        return isLockConflict(e) ? fail(Reason::InUse) : failWith(e);
    m_target.folder.fd = folderOf(note.get(), st, &m_target.name, &m_target.folder.path);
    if (kernelRefusesPlanted(m_target.path, st, m_target.folder.get()))
        return fail(Reason::Planted);
    return true;
}

bool NoteSave::openNewNoteFolder()
{
    const QFileInfo info(m_target.path);
    m_target.folder.path = info.absolutePath();
    m_target.name = QFile::encodeName(info.fileName());
    m_target.folder.fd.reset(::open(QFile::encodeName(m_target.folder.path).constData(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return m_target.folder.valid() || failWith(errno == ENOENT ? ENOTDIR : errno);
}

bool NoteSave::createNote()
{
    const int folder = m_target.folder.get();
    // A folder that lets no name go takes no rename either: there the note is written under its own
    // name, which a failure can no more take back than a rename could.
    const bool underOwnName = !letsNamesGo(m_target.folder);
    QByteArray unfinished;
    // A new note gets the permission bits that the user's umask leaves of rw-rw-rw-.
    const Descriptor file = underOwnName
            ? Descriptor(::openat(folder, m_target.name.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | OpenFlags, 0666))
            : createProgramFile(folder, unfinishedPrefix(m_target.name), 0666, &unfinished);
    if (!file.valid())
        return failWith(errno);
    int e = writeAll(file.get(), m_content.data(), m_content.size());
    if (e == 0)
        e = flush(file);
    if (e == 0 && !underOwnName)
        e = moveToFreeName(m_target.folder, unfinished, m_target.name);
    if (e != 0 && !underOwnName)
        removeFile(m_target.folder, unfinished);
    return e == 0 ? durable(syncFolder(m_target.folder)) : failWith(e);
}

bool NoteSave::replace(bool *mustRewrite)
{
    const int folder = m_target.folder.get();
    QByteArray unfinished;
    Descriptor file = createProgramFile(folder, unfinishedPrefix(m_target.name), 0600, &unfinished);
    if (!file.valid()) {
        const int e = errno;
        *mustRewrite = isRefusal(e);
        return !*mustRewrite && failWith(e);
    }
    // The new file goes again on every way out but its rename.
    if (giveNoteAttributes(file.get(), m_target.note.get(), m_target.info) != 0) {
        removeFile(m_target.folder, unfinished);
        *mustRewrite = true;
        return false;
    }
    int e = writeAll(file.get(), m_content.data(), m_content.size());
    if (e == 0)
        e = flush(file);
    if (e != 0) {
        removeFile(m_target.folder, unfinished);
        return failWith(e);
    }
    struct stat named, now;
    if (::fstatat(folder, m_target.name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !sameFile(named, m_target.info) || ::fstat(m_target.note.get(), &now) != 0
        || !sameContentState(now, m_target.info)) {
        removeFile(m_target.folder, unfinished);
        return fail(Reason::Changed);
    }
    if (::renameat(folder, unfinished.constData(), folder, m_target.name.constData()) != 0) {
        e = errno;
        removeFile(m_target.folder, unfinished);
        *mustRewrite = e == EPERM || e == EACCES;
        return !*mustRewrite && failWith(e);
    }
    return durable(syncFolder(m_target.folder));
}

void NoteSave::dropCreatedNote()
{
    if (!std::exchange(m_target.createdThroughLink, false))
        return;
    struct stat named;
    if (m_target.folder.valid()
        && ::fstatat(m_target.folder.get(), m_target.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && sameFile(named, m_target.info) && named.st_size == 0)
        ::unlinkat(m_target.folder.get(), m_target.name.constData(), 0);
}

}
