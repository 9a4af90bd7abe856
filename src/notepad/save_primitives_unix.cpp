// The steps of a save on POSIX systems (save_primitives.h): every one taken relative to a folder's
// descriptor, without following a link where a name is the program's.
#include "notepad/note_save.h"
#include "notepad/save_core.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio> // renameat2
#include <dirent.h>
#include <fcntl.h>
#include <vector>

namespace notepad {
namespace {

// A program's file of the folder, opened without following a link: plain, unlocked and still under the
// name; else an invalid descriptor.
Descriptor openLeftover(int folder, const QByteArray &name, struct stat *st)
{
    Descriptor fd(::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat named;
    if (!fd.valid() || ::fstat(fd.get(), st) != 0 || !S_ISREG(st->st_mode) || isLockedByAnyone(fd.get())
        || ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, *st))
        return Descriptor();
    return fd;
}

}

QList<Name> listFolder(const Folder &folder)
{
    QList<Name> names;
    const int fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent *entry = ::readdir(dir))
        names << QByteArray(entry->d_name);
    ::closedir(dir);
    return names;
}

bool isLeftover(const Folder &folder, const Name &name, FileId *id)
{
    struct stat st;
    if (!openLeftover(folder.get(), name, &st).valid())
        return false;
    *id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

bool removeLeftover(const Folder &folder, const Name &name)
{
    struct stat st;
    return openLeftover(folder.get(), name, &st).valid() && ::unlinkat(folder.get(), name.constData(), 0) == 0;
}

QList<Name> leftoverPrefixes(const Name &noteName)
{
    return {unfinishedPrefix(noteName)};
}

QString stateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/korvane");
}

Folder openStateFolder(bool create)
{
    Folder folder;
    folder.path = stateFolder();
    const QByteArray name = QFile::encodeName(folder.path);
    if (create && QDir().mkpath(QFileInfo(folder.path).path()))
        ::mkdir(name.constData(), 0700);
    folder.fd.reset(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0)
        folder.fd.reset();
    return folder;
}

Descriptor createProgramFile(int folder, const QByteArray &prefix, mode_t mode, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = prefix + randomTag();
        Descriptor fd(::openat(folder, name->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                               mode));
        if (fd.valid()) {
            // Locked before anything else, so that no other save takes it for a leftover.
            lockNewFile(fd.get());
            return fd;
        }
        if (errno != EEXIST)
            return fd;
    }
    return Descriptor();
}

SystemError copyContent(const File &fromFile, const File &toFile, qint64 *copied)
{
    const int from = fromFile.get(), to = toFile.get();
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

void removeHeld(File *file, const Folder &folder, const Name &name)
{
    if (::unlinkat(folder.get(), name.constData(), 0) == 0)
        syncFolder(folder);
    file->reset();
}

bool findNote(const QString &path, FileId *id, Folder *folder)
{
    // Opened as the system follows links, with its protections.
    const Descriptor note(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (!note.valid() || ::fstat(note.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *id = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    QByteArray name;
    folder->fd = folderOf(note.get(), st, &name, &folder->path);
    return true;
}

SystemError moveToFreeName(const Folder &folder, const Name &from, const Name &to)
{
    if (::renameat2(folder.get(), from.constData(), folder.get(), to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A file system without the flag: a second name that cannot replace anything, then the first gone.
    if (::linkat(folder.get(), from.constData(), folder.get(), to.constData(), 0) != 0)
        return errno;
    ::unlinkat(folder.get(), from.constData(), 0);
    return 0;
}

SystemError writeFromStart(const File &file, QByteArrayView bytes)
{
    if (::lseek(file.get(), 0, SEEK_SET) != 0)
        return errno;
    return writeAll(file.get(), bytes.data(), bytes.size());
}

}
