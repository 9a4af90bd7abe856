#include "notepad/note_save.h"

#include "notepad/file_handle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// A save takes one of two ways, chosen per save:
//
// Replace by rename: the new content is written and synced into a new file beside the note, which
// takes the note's place in one rename. Chosen when that keeps everything the note is: it has one
// name (one link), its folder takes a new file, and the new file takes its owner, group, permission
// bits and extended attributes (ACLs included).
//
// Rewrite in place: otherwise. Before the first byte of the note changes, a complete copy of its old
// content is made and synced, beside the note where its folder takes one, else in the state folder;
// then the new content is written over the note, its length set and synced, and the copy removed. A
// save that fails halfway writes the old content back from the copy; one that is killed halfway leaves
// the copy, which the next open or save of the note tells the player about.
//
// The program's own files beside a note "a.txt" (six letters or digits in place of the Xs):
//   ".a.txt.korvane-new-XXXXXX"     being written: the new note before its rename, or the copy of the
//                                   old note before it is complete. Locked while its save lives; one
//                                   that nobody locks is left by a killed save, and the next save of
//                                   the note removes it.
//   "a.txt.korvane-old-XXXXXX.txt"  the complete old content while the note is rewritten in place.
//                                   Kept after a killed save until the player removes it; it ends in
//                                   ".txt" so that the notepad can open it.
// In the state folder the copy's name also holds a hash of the note's path, which finds it again:
//   "a.txt.0123456789abcdef.korvane-old-XXXXXX.txt"
// Names are matched exactly and files checked for being plain, unlocked files before anything is
// removed, so that a player's own file is never touched; nothing depends on extended attributes,
// which many file systems lack.

namespace notepad {
namespace {

using Reason = NoteError::Reason;
using Action = NoteError::Action;
using Kept = NoteError::Kept;

constexpr int TagLength = 6;

// The note's name, cut to at most the given bytes, so that the names made from it stay within the 255
// bytes of a file name.
QString cutName(const QString &name, qsizetype bytes)
{
    QString cut = name;
    while (QFile::encodeName(cut).size() > bytes)
        cut.chop(cut.size() >= 2 && cut.back().isLowSurrogate() ? 2 : 1);
    return cut;
}

QString unfinishedPrefix(const QString &name)
{
    return u'.' + cutName(name, 200) + QStringLiteral(".korvane-new-");
}

// The start of the names of a note's old copies, beside the note or in the state folder.
QString oldCopyPrefix(const QString &name, const QString &notePath, bool inStateFolder)
{
    if (!inStateFolder)
        return cutName(name, 200) + QStringLiteral(".korvane-old-");
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(notePath), QCryptographicHash::Sha256);
    return cutName(name, 180) + u'.' + QString::fromLatin1(hash.toHex().left(16)) + QStringLiteral(".korvane-old-");
}

const QString oldCopySuffix = QStringLiteral(".txt");

QString randomTag()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < TagLength; ++i)
        tag += QChar::fromLatin1(letters[QRandomGenerator::global()->bounded(62)]);
    return tag;
}

bool isProgramFileName(const QString &name, const QString &prefix, const QString &suffix)
{
    if (name.size() != prefix.size() + TagLength + suffix.size() || !name.startsWith(prefix)
        || !name.endsWith(suffix))
        return false;
    const QStringView tag = QStringView(name).mid(prefix.size(), TagLength);
    return std::all_of(tag.begin(), tag.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    });
}

// The program's files of the given pattern in the folder that are plain files (not followed through a
// link) and that no save is writing: the leftovers of killed saves.
QStringList unlockedProgramFiles(const QString &folder, const QString &prefix, const QString &suffix)
{
    QStringList found;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
    for (const QString &name : names) {
        if (!isProgramFileName(name, prefix, suffix))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const Descriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        struct stat opened, named;
        if (fd.get() >= 0 && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) && !isLockedByAnyone(fd.get())
            && ::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            found << dir.filePath(name);
    }
    return found;
}

void removeUnfinishedFiles(const QString &folder, const QString &name)
{
    for (const QString &path : unlockedProgramFiles(folder, unfinishedPrefix(name), {}))
        ::unlink(QFile::encodeName(path).constData());
}

// Creates a new file under the prefix with a fresh tag; gives its descriptor and *path, or -1 and errno.
int createProgramFile(const QString &folder, const QString &prefix, const QString &suffix, mode_t mode, QString *path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = QDir(folder).filePath(prefix + randomTag() + suffix);
        const int fd = ::open(QFile::encodeName(*path).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Moves a finished file of the program to a fresh name under the prefix; 0 or errno.
int renameToFreshName(const QString &from, const QString &folder, const QString &prefix, const QString &suffix,
                      QString *to)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *to = QDir(folder).filePath(prefix + randomTag() + suffix);
        struct stat st;
        if (::lstat(QFile::encodeName(*to).constData(), &st) == 0)
            continue;
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(*to).constData()) == 0 ? 0 : errno;
    }
    return EEXIST;
}

int syncFolder(const QString &folder)
{
    const Descriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0 ? 0 : errno;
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

// Copies a file's content from its start to its end into another from its start; 0 or errno. The
// kernel copies where it can, without passing the bytes through the program.
int copyContent(int from, int to, off_t *copied)
{
    off_t in = 0, out = 0;
    bool kernelCopies = true;
    std::vector<char> buffer;
    for (;;) {
        ssize_t done;
        if (kernelCopies) {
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

// Gives the new file exactly the extended attributes of the note (ACLs are among them); 0 or errno.
int copyAttributes(int note, int file)
{
    QByteArrayList noteNames, fileNames;
    if (const int e = attributeNames(note, &noteNames))
        return e;
    for (const QByteArray &name : std::as_const(noteNames)) {
        QByteArray value;
        ssize_t size;
        for (;;) {
            size = ::fgetxattr(note, name.constData(), nullptr, 0);
            if (size < 0)
                break;
            value.resize(size);
            size = ::fgetxattr(note, name.constData(), value.data(), size_t(value.size()));
            if (size >= 0 || errno != ERANGE)
                break;
        }
        if (size < 0) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return errno;
        }
        if (::fsetxattr(file, name.constData(), value.constData(), size_t(size), 0) != 0)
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

// Gives the new file the note's owner, group, permission bits and extended attributes; 0 or errno.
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
    // A change the system refused silently (a set-group-ID bit, for one) counts as refused.
    if (::fstat(file, &st) != 0)
        return errno;
    return st.st_uid == noteStat.st_uid && st.st_gid == noteStat.st_gid
                    && (st.st_mode & 07777) == (noteStat.st_mode & 07777)
            ? 0
            : EPERM;
}

// The file that a save writes for a path: symbolic links followed to the file they name, also when
// that file does not exist yet.
QString followLinks(const QString &path)
{
    QString name = path;
    QFileInfo info(name);
    for (int level = 0; info.isSymLink() && level < 128; ++level) {
        name = info.symLinkTarget();
        info.setFile(name);
    }
    return name;
}

// The errors of creating a file that say the folder takes no new file (or no such name) here.
bool folderRefusesNewFiles(int e)
{
    return e == EACCES || e == EPERM || e == EROFS || e == ENAMETOOLONG;
}

// One save of one note, step by step.
class NoteSave {
public:
    NoteSave(const QString &path, QByteArrayView content, NoteError *error)
        : m_path(path), m_content(content), m_error(error)
    {
        const QFileInfo target(followLinks(path));
        m_target = target.absoluteFilePath();
        m_folder = target.absolutePath();
        m_name = target.fileName();
    }

    bool run(const std::function<bool(const struct stat &)> &heldByNotepad)
    {
        if (m_path.isEmpty())
            return fail(Reason::EmptyPath);
        if (!lockNote(heldByNotepad))
            return false;
        removeUnfinishedFiles(m_folder, m_name);
        removeUnfinishedFiles(stateFolder(), m_name);

        bool mustRewrite = m_note.get() >= 0 && m_noteStat.st_nlink > 1;
        if (!mustRewrite && replaceByRename(&mustRewrite))
            return true;
        return mustRewrite && rewriteInPlace();
    }

private:
    // An existing note is checked, opened and locked exclusively for the whole save, so that nobody
    // opens it halfway and no holder loses it. A missing one is created by the rename.
    bool lockNote(const std::function<bool(const struct stat &)> &heldByNotepad)
    {
        const QByteArray name = QFile::encodeName(m_target);
        struct stat st;
        if (::stat(name.constData(), &st) != 0)
            return errno == ENOENT || failWith(errno);
        if (!S_ISREG(st.st_mode))
            return fail(S_ISDIR(st.st_mode) ? Reason::IsFolder : Reason::NotAFile);
        m_noteFound = true;
        // The mode bits decide, for root too, who would otherwise write any file.
        if (!hasWriteBits(st.st_mode))
            return fail(Reason::ReadOnly);
        if (heldByNotepad(st))
            return fail(Reason::HeldByNotepad);
        const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        m_note.reset(::open(name.constData(), O_RDWR | flags));
        if (m_note.get() < 0 && errno == EACCES)
            m_note.reset(::open(name.constData(), O_WRONLY | flags)); // a note that may be written, not read
        if (m_note.get() < 0) {
            m_noteFound = errno != ENOENT; // gone since: a new note after all
            return !m_noteFound || failWith(errno);
        }
        if (const int e = lockWholeFile(m_note.get(), F_WRLCK))
            return isLockConflict(e) ? fail(Reason::InUse) : failWith(e);
        if (::fstat(m_note.get(), &m_noteStat) != 0)
            return failWith(errno);
        return true;
    }

    // The new content in a new file beside the note, which takes the note's place in one rename.
    // Sets *mustRewrite, without writing anything, when the new file could not take everything the
    // note is.
    bool replaceByRename(bool *mustRewrite)
    {
        const bool noteExists = m_note.get() >= 0;
        QString fileName;
        // A new note gets the permission bits that the user's umask leaves of rw-rw-rw-.
        Descriptor file(createProgramFile(m_folder, unfinishedPrefix(m_name), {}, noteExists ? 0600 : 0666, &fileName));
        if (file.get() < 0) {
            const int e = errno;
            *mustRewrite = noteExists && folderRefusesNewFiles(e);
            return !*mustRewrite && failWith(e);
        }
        const QByteArray fileBytes = QFile::encodeName(fileName);
        const auto drop = [&](int e) {
            ::unlink(fileBytes.constData());
            return failWith(e);
        };
        // Locked before anything else, so that no other save takes it for a leftover.
        lockWholeFile(file.get(), F_WRLCK);
        if (noteExists && giveNoteAttributes(file.get(), m_note.get(), m_noteStat) != 0) {
            ::unlink(fileBytes.constData());
            *mustRewrite = true;
            return false;
        }
        int e = writeAll(file.get(), m_content.data(), m_content.size());
        if (e == 0 && ::fsync(file.get()) != 0)
            e = errno;
        if (e != 0)
            return drop(e);
        if (::rename(fileBytes.constData(), QFile::encodeName(m_target).constData()) != 0)
            return drop(errno);
        return true;
    }

    // The new content written over the note, with a synced copy of the old content kept until the
    // note is complete again.
    bool rewriteInPlace()
    {
        if ((::fcntl(m_note.get(), F_GETFL) & O_ACCMODE) != O_RDWR)
            return fail(Reason::NoPermission); // the old content cannot be read for its copy
        if (!makeOldCopy())
            return false;
        // Room for a longer note is taken first where the file system can, so that a full disk stops
        // the save before the note changes.
        const off_t oldSize = m_noteStat.st_size;
        if (m_content.size() > oldSize
            && ::fallocate(m_note.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(m_content.size())) != 0
            && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
            const int e = errno;
            removeOldCopy();
            return failWith(e);
        }

        int e = ::lseek(m_note.get(), 0, SEEK_SET) == 0 ? 0 : errno;
        if (e == 0)
            e = writeAll(m_note.get(), m_content.data(), m_content.size());
        if (e == 0 && ::ftruncate(m_note.get(), off_t(m_content.size())) != 0)
            e = errno;
        if (e == 0 && ::fsync(m_note.get()) != 0)
            e = errno;
        if (e != 0) {
            // The note may be half written: the old content goes back from the copy; if that fails too,
            // the copy stays and the player is told where it is.
            off_t restored = 0;
            if (copyContent(m_copy.get(), m_note.get(), &restored) == 0 && restored == oldSize
                && ::ftruncate(m_note.get(), oldSize) == 0 && ::fsync(m_note.get()) == 0) {
                removeOldCopy();
                return failWith(e);
            }
            failWith(e);
            if (m_error)
                m_error->setKept(Kept::OldCopy, m_copyPath);
            return false;
        }
        removeOldCopy();
        return true;
    }

    // A complete, synced copy of the note's old content under its final name, beside the note or, where
    // its folder takes no new file, in the state folder.
    bool makeOldCopy()
    {
        int refused = 0;
        for (const bool inStateFolder : {false, true}) {
            const QString folder = inStateFolder ? stateFolder() : m_folder;
            // The state folder is the user's own: nobody else reads the copies kept there.
            if (inStateFolder && (!QDir().mkpath(QFileInfo(folder).path())
                                  || (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)))
                return failWith(refused);
            QString copyName;
            Descriptor copy(createProgramFile(folder, unfinishedPrefix(m_name), {}, 0600, &copyName));
            if (copy.get() < 0) {
                if (inStateFolder || !folderRefusesNewFiles(errno))
                    return failWith(inStateFolder ? refused : errno);
                refused = errno;
                continue;
            }
            lockWholeFile(copy.get(), F_WRLCK);
            // The copy is the player's as the note is, where the system allows it.
            (void)!::fchown(copy.get(), m_noteStat.st_uid, m_noteStat.st_gid);
            ::fchmod(copy.get(), m_noteStat.st_mode & 0666);
            off_t copied = 0;
            int e = copyContent(m_note.get(), copy.get(), &copied);
            if (e == 0 && copied != m_noteStat.st_size)
                e = EIO;
            if (e == 0 && ::fsync(copy.get()) != 0)
                e = errno;
            if (e == 0)
                e = renameToFreshName(copyName, folder, oldCopyPrefix(m_name, m_target, inStateFolder), oldCopySuffix,
                                      &m_copyPath);
            if (e == 0)
                e = syncFolder(folder);
            if (e != 0) {
                ::unlink(QFile::encodeName(m_copyPath.isEmpty() ? copyName : m_copyPath).constData());
                m_copyPath.clear();
                return failWith(e);
            }
            m_copy = std::move(copy);
            return true;
        }
        return false;
    }

    void removeOldCopy()
    {
        ::unlink(QFile::encodeName(m_copyPath).constData());
        m_copy.reset();
    }

    bool fail(Reason reason)
    {
        return report(NoteError(Action::Save, reason, m_path));
    }
    bool failWith(int e)
    {
        return report(NoteError::fromErrno(Action::Save, e, m_path));
    }
    bool report(NoteError error)
    {
        // Every failure so far left the old note as it was; a rewrite that could not restore it says so.
        if (m_noteFound)
            error.setKept(Kept::OldContent);
        if (m_error)
            *m_error = error;
        return false;
    }

    const QString m_path; // as the player chose it, for the messages
    QByteArrayView m_content;
    NoteError *m_error;
    QString m_target;     // the file that gets the content: symbolic links followed
    QString m_folder;
    QString m_name;
    bool m_noteFound = false;
    Descriptor m_note;    // the existing note, locked; none for a new note
    struct stat m_noteStat {};
    Descriptor m_copy;    // the copy of the old content while the note is rewritten in place
    QString m_copyPath;
};

}

QString stateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/korvane");
}

bool saveNote(const QString &path, QByteArrayView content, NoteError *error,
              const std::function<bool(const struct stat &)> &heldByNotepad)
{
    if (error)
        *error = {};
    return NoteSave(path, content, error).run(heldByNotepad);
}

QStringList oldNoteCopies(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo note(followLinks(path));
    const QString name = note.fileName();
    return unlockedProgramFiles(note.absolutePath(), oldCopyPrefix(name, {}, false), oldCopySuffix)
            + unlockedProgramFiles(stateFolder(), oldCopyPrefix(name, note.absoluteFilePath(), true), oldCopySuffix);
}

QString oldNoteCopiesMessage(const QString &path, const QStringList &copies)
{
    if (copies.isEmpty())
        return {};
    QStringList quoted;
    for (const QString &copy : copies)
        quoted << QStringLiteral("“%1”").arg(QDir::toNativeSeparators(copy));
    return QStringLiteral("文件“%1”上次保存时被中断，可能只写入了一部分；原来的内容保存在%2。"
                          "请核对文件，确认无误后可以删除副本。")
            .arg(QDir::toNativeSeparators(path), quoted.join(u'、'));
}

}
