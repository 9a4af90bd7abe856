// The files a save keeps beside a note or in the state folder: their names, the state folder's
// checks, and finding a note's copies by what the note is.
#include "notepad/note_save.h"
#include "notepad/save_posix.h"

#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>

namespace notepad {
namespace {

constexpr int TagLength = 6;
constexpr char NewInfix[] = ".korvane-new-";
constexpr char OldInfix[] = ".korvane-old-";
constexpr char OldSuffix[] = ".txt";

// The note's name, cut to at most the given bytes, so that the names made from it stay within the 255
// bytes of a file name. Only a hint for the player: the copies are found by the note's identity.
QByteArray cutName(const QByteArray &noteName, qsizetype bytes)
{
    if (noteName.size() <= bytes)
        return noteName;
    QString cut = QFile::decodeName(noteName);
    while (QFile::encodeName(cut).size() > bytes)
        cut.chop(cut.size() >= 2 && cut.back().isLowSurrogate() ? 2 : 1);
    return QFile::encodeName(cut);
}

// "<device>-<inode>-", in hexadecimal.
QByteArray identity(const struct stat &note)
{
    return QByteArray::number(quint64(note.st_dev), 16) + '-' + QByteArray::number(quint64(note.st_ino), 16) + '-';
}

QByteArray oldCopyPrefix(const QByteArray &noteName, const struct stat &note)
{
    return cutName(noteName, 180) + OldInfix + identity(note);
}

QByteArray randomTag()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray tag;
    for (int i = 0; i < TagLength; ++i)
        tag += letters[QRandomGenerator::global()->bounded(62)];
    return tag;
}

bool isTag(QByteArrayView tag)
{
    return tag.size() == TagLength && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// The entries of a folder, read from its descriptor.
QByteArrayList entryNames(int folder)
{
    QByteArrayList names;
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// The copies of the note in the folder: those with its device and inode in their names or, beside the
// note, its inode and its file system (a device number may change when the disk is mounted again).
QStringList copiesIn(int folder, const QString &folderPath, const struct stat &note, bool beside)
{
    const QByteArray inode = '-' + QByteArray::number(quint64(note.st_ino), 16) + '-';
    const QByteArray whole = OldInfix + identity(note);
    QStringList copies;
    for (const QByteArray &name : entryNames(folder)) {
        const qsizetype infix = name.lastIndexOf(OldInfix);
        if (infix < 0 || !name.endsWith(OldSuffix))
            continue;
        const QByteArrayView rest = QByteArrayView(name).sliced(infix + qsizetype(sizeof OldInfix) - 1);
        const qsizetype tagAt = name.size() - qsizetype(sizeof OldSuffix) + 1 - TagLength;
        if (!isTag(QByteArrayView(name).sliced(tagAt, TagLength)))
            continue;
        const QByteArrayView ids = QByteArrayView(name).sliced(infix, tagAt - infix);
        bool matches;
        if (beside) {
            const qsizetype dash = rest.indexOf('-');
            matches = dash > 0 && rest.sliced(dash).startsWith(inode)
                    && rest.size() == dash + inode.size() + TagLength + qsizetype(sizeof OldSuffix) - 1;
        } else {
            matches = ids == whole;
        }
        struct stat st;
        if (matches && openLeftover(folder, name, &st).valid() && (!beside || st.st_dev == note.st_dev))
            copies << pathOf(folderPath, name);
    }
    copies.sort();
    return copies;
}

}

QString stateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/korvane");
}

QByteArray unfinishedPrefix(const QByteArray &noteName)
{
    return '.' + cutName(noteName, 200) + NewInfix;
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

QByteArrayList unlockedProgramFiles(int folder, const QByteArray &prefix, const QByteArray &suffix)
{
    QByteArrayList found;
    for (const QByteArray &name : entryNames(folder)) {
        if (name.size() != prefix.size() + TagLength + suffix.size() || !name.startsWith(prefix)
            || !name.endsWith(suffix) || !isTag(QByteArrayView(name).sliced(prefix.size(), TagLength)))
            continue;
        struct stat st;
        if (openLeftover(folder, name, &st).valid())
            found << name;
    }
    return found;
}

void removeUnfinishedFiles(int folder, const QByteArray &noteName)
{
    bool removed = false;
    for (const QByteArray &name : unlockedProgramFiles(folder, unfinishedPrefix(noteName), {}))
        removed |= ::unlinkat(folder, name.constData(), 0) == 0;
    if (removed)
        syncFolder(folder);
}

Descriptor openStateFolder(QString *path, bool create)
{
    *path = stateFolder();
    const QByteArray name = QFile::encodeName(*path);
    if (create && QDir().mkpath(QFileInfo(*path).path()))
        ::mkdir(name.constData(), 0700);
    // A link in its place could lead the copies anywhere; another user's folder, or one others may
    // enter, would show them notes they cannot read.
    Descriptor dir(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!dir.valid() || ::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0)
        return Descriptor();
    return dir;
}

bool makeOldCopy(const SaveTarget &target, OldCopy *copy, NoteError *error)
{
    int refused = 0;
    for (const bool inStateFolder : {false, true}) {
        if (!inStateFolder) {
            // A folder that never lets a name go would keep the copy for good.
            if (!target.folder.valid() || isAppendOnly(target.folder.get()))
                continue;
            copy->folder.reset(::dup(target.folder.get()));
            copy->path = target.folderPath;
        } else {
            copy->folder = openStateFolder(&copy->path, true);
            if (!copy->folder.valid()) {
                *error = NoteError(NoteError::Action::Save, NoteError::Reason::StateFolderUnsafe, target.path,
                                   copy->path);
                error->setKept(NoteError::Kept::OldContent);
                return false;
            }
        }
        const int folder = copy->folder.get();
        QByteArray unfinished;
        copy->file = createProgramFile(folder, unfinishedPrefix(target.name), 0600, &unfinished);
        if (!copy->file.valid()) {
            if (inStateFolder || !(errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG)) {
                *error = target.error(inStateFolder && refused ? refused : errno);
                return false;
            }
            refused = errno;
            continue;
        }
        const int file = copy->file.get();
        off_t copied = 0;
        int e = copyContent(target.note.get(), file, &copied);
        // A size other than the one the save began with: someone writes the note, locks or not.
        const bool changed = e == 0 && copied != target.noteStat.st_size;
        if (changed)
            e = EIO;
        if (e == 0)
            giveCopyAccess(file, target.note.get(), target.noteStat);
        if (e == 0 && ::fsync(file) != 0)
            e = errno;
        // Under its final name only when complete, and durably so before the note changes.
        const QByteArray prefix = oldCopyPrefix(target.name, target.noteStat);
        for (int attempt = 0; e == 0 && attempt < 100; ++attempt) {
            copy->name = prefix + randomTag() + OldSuffix;
            if (::renameat2(folder, unfinished.constData(), folder, copy->name.constData(), RENAME_NOREPLACE) == 0)
                break;
            e = errno;
            copy->name.clear();
            if (e == EEXIST && attempt < 99)
                e = 0; // a name taken (by a copy a killed save left): another tag
        }
        if (e == 0)
            e = syncFolder(folder);
        if (e != 0) {
            ::unlinkat(folder, copy->name.isEmpty() ? unfinished.constData() : copy->name.constData(), 0);
            ::unlinkat(folder, unfinished.constData(), 0);
            copy->file.reset();
            *error = changed ? target.error(NoteError::Reason::Changed) : target.error(e);
            return false;
        }
        copy->path = pathOf(copy->path, copy->name);
        return true;
    }
    *error = target.error(refused);
    return false;
}

void removeOldCopy(OldCopy *copy)
{
    if (::unlinkat(copy->folder.get(), copy->name.constData(), 0) == 0)
        syncFolder(copy->folder.get());
    copy->file.reset();
}

QStringList oldNoteCopies(const QString &path)
{
    if (path.isEmpty())
        return {};
    // The note as the system finds it, links followed with its protections: its copies are those of
    // this very file, whichever name or link led here.
    const Descriptor note(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (!note.valid() || ::fstat(note.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    QByteArray name;
    QString folderPath;
    const Descriptor folder = folderOf(note.get(), st, &name, &folderPath);
    return oldCopiesOf(st, folder.get(), folderPath);
}

QStringList oldCopiesOf(const struct stat &note, int folder, const QString &folderPath)
{
    QStringList copies;
    if (folder >= 0)
        copies << copiesIn(folder, folderPath, note, true);
    QString statePath;
    if (const Descriptor state = openStateFolder(&statePath, false); state.valid())
        copies << copiesIn(state.get(), statePath, note, false);
    return copies;
}

}
