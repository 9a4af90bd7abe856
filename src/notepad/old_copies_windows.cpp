// The files a save keeps beside a note or in the state folder: their names, the state folder, what
// killed or cut-short saves left, and finding a note's copies by what the note is.
#include "notepad/note_save.h"
#include "notepad/save_windows.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <initializer_list>

namespace notepad {
namespace {

constexpr int TagLength = 6;
const QLatin1String NewInfix(".korvane-new-");
const QLatin1String BackupInfix(".korvane-bak-");
const QLatin1String OldInfix(".korvane-old-");
const QLatin1String OldSuffix(".txt");

// The note's name, cut to at most the given UTF-16 units, so that the names made from it stay within
// the 255 of a file name. Only a hint for the player: the copies are found by the note's identity.
QString cutName(const QString &noteName, qsizetype units)
{
    QString cut = noteName;
    while (cut.size() > units)
        cut.chop(cut.size() >= 2 && cut.back().isLowSurrogate() ? 2 : 1);
    return cut;
}

QString randomTag()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < TagLength; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return tag;
}

bool isTag(QStringView tag)
{
    return tag.size() == TagLength && std::all_of(tag.begin(), tag.end(), [](QChar c) {
        return c.unicode() < 0x80 && c.isLetterOrNumber();
    });
}

// The plain files of a folder (no folders, no links), by name.
QStringList fileNames(const QString &folder)
{
    QStringList names;
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileExW(nativePath(pathIn(folder, QStringLiteral("*"))).c_str(),
                                             FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            names << QString::fromWCharArray(entry.cFileName);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return names;
}

// Whether a copy is a plain file that no save is using: a live save holds its copy open without
// sharing. Gives the copy's identity.
bool isLeftover(const QString &path, FileId *id)
{
    const Handle file(::CreateFileW(nativePath(path).c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    return file.valid() && fileStateOf(file.get(), &info)
            && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            && fileIdOf(file.get(), id);
}

// The copies of the note in the folder: those with its identity in their names or, beside the note,
// its file id and its volume.
QStringList copiesIn(const QString &folder, const FileId &note, bool beside)
{
    const QString index = u'-' + fileIdText(note) + u'-';
    const QString whole = OldInfix + identityText(note) + u'-';
    QStringList copies;
    for (const QString &name : fileNames(folder)) {
        const qsizetype infix = name.lastIndexOf(OldInfix);
        if (infix < 0 || !name.endsWith(OldSuffix))
            continue;
        const qsizetype tagAt = name.size() - OldSuffix.size() - TagLength;
        if (tagAt <= infix || !isTag(QStringView(name).sliced(tagAt, TagLength)))
            continue;
        const QStringView ids = QStringView(name).sliced(infix, tagAt - infix);
        bool matches;
        if (beside) {
            const QStringView rest = ids.sliced(OldInfix.size());
            const qsizetype dash = rest.indexOf(u'-');
            matches = dash > 0 && rest.sliced(dash) == index;
        } else {
            matches = ids == whole;
        }
        const QString path = pathIn(folder, name);
        FileId copy;
        if (matches && isLeftover(path, &copy) && (!beside || copy.device == note.device))
            copies << path;
    }
    copies.sort();
    return copies;
}

// The program's files of any of the prefixes and a tag in the folder, by name.
QStringList taggedNames(const QString &folder, std::initializer_list<QString> prefixes)
{
    QStringList found;
    for (const QString &name : fileNames(folder)) {
        for (const QString &prefix : prefixes) {
            if (name.size() == prefix.size() + TagLength && name.startsWith(prefix)
                && isTag(QStringView(name).sliced(prefix.size())))
                found << name;
        }
    }
    return found;
}

QString oldCopyPrefix(const QString &noteName, const FileId &note)
{
    return cutName(noteName, 180) + OldInfix + identityText(note) + u'-';
}

QString backupPrefix(const QString &noteName)
{
    return u'.' + cutName(noteName, 200) + BackupInfix;
}

}

QString unfinishedPrefix(const QString &noteName)
{
    return u'.' + cutName(noteName, 200) + NewInfix;
}

QString backupName(const QString &noteName, const QString &newName)
{
    return backupPrefix(noteName) + newName.right(TagLength);
}

Handle createProgramFile(const QString &folder, const QString &prefix, DWORD attributes, QString *name,
                         bool folderAccess)
{
    // A new file's creator may always change its access; its owner only where the access lets it.
    const DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC
            | (folderAccess ? 0 : WRITE_OWNER);
    SECURITY_ATTRIBUTES *security = folderAccess ? nullptr : saverOnly();
    attributes |= FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = prefix + randomTag();
        // Without sharing, so that no other save takes it for a leftover and no scanner holds it
        // while it is written.
        Handle file(::CreateFileW(nativePath(pathIn(folder, *name)).c_str(), access, 0, security, CREATE_NEW,
                                  attributes, nullptr));
        if (file.valid() || (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS))
            return file;
    }
    return Handle();
}

bool nameIsTaken(const QString &path)
{
    return ::GetFileAttributesW(nativePath(path).c_str()) != INVALID_FILE_ATTRIBUTES
            || ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

void removeUnfinishedFiles(const QString &folder, const QString &noteName)
{
    // A file that its save still writes is open without sharing: the system refuses to delete it.
    for (const QString &name : taggedNames(folder, {unfinishedPrefix(noteName), backupPrefix(noteName)}))
        deleteRetried(pathIn(folder, name));
}

bool putBackUnplaced(const QString &folder, const QString &noteName, NoteError *error)
{
    const QString note = pathIn(folder, noteName);
    if (nameIsTaken(note))
        return true;
    const QString newPrefix = unfinishedPrefix(noteName);
    QStringList unfinished, backups;
    for (const QString &name : taggedNames(folder, {newPrefix, backupPrefix(noteName)}))
        (name.startsWith(newPrefix) ? unfinished : backups) << name;
    // A backup exists only once its new note was complete and flushed: that one goes in place.
    for (const QString &name : unfinished) {
        const QString backup = backupName(noteName, name);
        if (!backups.contains(backup))
            continue;
        if (moveRetried(pathIn(folder, name), note)) {
            deleteRetried(pathIn(folder, backup));
            return true;
        }
        error->setKept(NoteError::Kept::Unplaced, pathIn(folder, name), pathIn(folder, backup));
        return false;
    }
    // A backup alone: its new note went in place and was removed since; the old note goes back.
    for (const QString &backup : backups) {
        if (moveRetried(pathIn(folder, backup), note))
            return true;
    }
    // A new note that a killed save was writing, complete or not.
    if (!unfinished.isEmpty()) {
        error->setKept(NoteError::Kept::Unplaced, pathIn(folder, unfinished.first()));
        return false;
    }
    return true;
}

void keepAsOldCopy(const QString &file, const FileId &note, const QString &folder, const QString &noteName)
{
    const QString prefix = oldCopyPrefix(noteName, note);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (moveRetried(file, pathIn(folder, prefix + randomTag() + OldSuffix))
            || (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS))
            return;
    }
}

QString stateFolder()
{
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty() || QDir::isRelativePath(QDir::fromNativeSeparators(base)))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::fromNativeSeparators(base) + QStringLiteral("/korvane");
}

QString usableStateFolder(bool create)
{
    const QString path = stateFolder();
    if (create && QDir().mkpath(QFileInfo(path).path()))
        ::CreateDirectoryW(nativePath(path).c_str(), saverOnly());
    // A link or junction in its place could lead the copies anywhere; another user's folder, or one
    // others may enter, would show them notes they cannot read.
    const DWORD attributes = ::GetFileAttributesW(nativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)
        || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !isOwnAndClosed(path))
        return {};
    return path;
}

bool makeOldCopy(const SaveTarget &target, OldCopy *copy, NoteError *error)
{
    DWORD refused = 0;
    for (const bool inStateFolder : {false, true}) {
        QString folder = target.folder;
        if (inStateFolder) {
            folder = usableStateFolder(true);
            if (folder.isEmpty()) {
                *error = NoteError(NoteError::Action::Save, NoteError::Reason::StateFolderUnsafe, target.path,
                                   stateFolder());
                error->setKept(NoteError::Kept::OldContent);
                return false;
            }
        } else if (folder.isEmpty()) {
            continue;
        }
        QString unfinished;
        Handle file = createProgramFile(folder, unfinishedPrefix(target.name),
                                        target.info.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED, &unfinished);
        if (!file.valid()) {
            const DWORD code = ::GetLastError();
            if (inStateFolder || !(code == ERROR_ACCESS_DENIED || code == ERROR_FILENAME_EXCED_RANGE)) {
                *error = target.error(inStateFolder && refused ? refused : code);
                return false;
            }
            refused = code;
            continue;
        }
        const QString unfinishedPath = pathIn(folder, unfinished);
        qint64 copied = 0;
        DWORD code = copyContent(target.note.get(), file.get(), &copied);
        // A size other than the one the save began with: someone wrote the note.
        const qint64 oldSize = (qint64(target.info.nFileSizeHigh) << 32) | target.info.nFileSizeLow;
        const bool changed = code == 0 && copied != oldSize;
        if (changed)
            code = ERROR_INVALID_DATA;
        if (code == 0) {
            // The note's access (or, where it has none to give, the saver's alone): never the folder's.
            giveNoteAccess(file.get(), target.note.get(), true);
            if (!::FlushFileBuffers(file.get()))
                code = ::GetLastError();
        }
        file.reset();
        // Under its final name only when complete.
        const QString prefix = oldCopyPrefix(target.name, target.id);
        for (int attempt = 0; code == 0 && attempt < 100; ++attempt) {
            copy->path = pathIn(folder, prefix + randomTag() + OldSuffix);
            if (moveRetried(unfinishedPath, copy->path))
                break;
            code = ::GetLastError();
            copy->path.clear();
            if ((code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) && attempt < 99)
                code = 0; // a name taken (by a copy a killed save left): another tag
        }
        // Held without sharing while the note is rewritten, so that no other save or open counts it as
        // left behind; read back from if the rewrite fails.
        if (code == 0) {
            copy->file = openRetried(nativePath(copy->path), GENERIC_READ | DELETE, 0);
            if (!copy->file.valid())
                code = ::GetLastError();
        }
        if (code != 0) {
            if (!copy->path.isEmpty())
                deleteRetried(copy->path);
            deleteRetried(unfinishedPath);
            *error = changed ? target.error(NoteError::Reason::Changed) : target.error(code);
            return false;
        }
        return true;
    }
    *error = target.error(refused);
    return false;
}

void removeOldCopy(OldCopy *copy)
{
    deleteHeld(&copy->file, copy->path);
}

QStringList oldNoteCopies(const QString &path)
{
    if (path.isEmpty())
        return {};
    // The note as the system finds it, links followed: its copies are those of this very file,
    // whichever name or link led here.
    const Handle note = openForQuery(path);
    BY_HANDLE_FILE_INFORMATION info;
    FileId id;
    if (!note.valid() || ::GetFileType(note.get()) != FILE_TYPE_DISK || !fileStateOf(note.get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !fileIdOf(note.get(), &id))
        return {};
    QString folder, name;
    folderOf(note.get(), id, &folder, &name, path);
    return oldCopiesOf(id, folder, usableStateFolder(false));
}

QStringList oldCopiesOf(const FileId &note, const QString &folder, const QString &state)
{
    QStringList copies;
    if (!folder.isEmpty())
        copies << copiesIn(folder, note, true);
    if (!state.isEmpty())
        copies << copiesIn(state, note, false);
    return copies;
}

}
