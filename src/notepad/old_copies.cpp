// The files a save keeps beside a note or in the state folder: their names, what killed saves left,
// and finding a note's copies by what the note is.
#include "notepad/note_save.h"
#include "notepad/save_core.h"

#include <QRandomGenerator>

#include <algorithm>

namespace notepad {
namespace {

// The fixed parts of the program's file names.
struct FixedNames {
    Name oldInfix = asciiName(".korvane-old-");
    Name oldSuffix = asciiName(".txt");
    Name dash = asciiName("-");
};

const FixedNames &fixed()
{
    static const FixedNames names;
    return names;
}

// The note's name, cut to at most the given units of a name (bytes; UTF-16 units on Windows), so that
// the names made from it stay within the 255 of a file name. Only a hint for the player: the copies
// are found by the note's identity.
Name cutName(const Name &noteName, qsizetype units)
{
    if (noteName.size() <= units)
        return noteName;
    QString cut = nameText(noteName);
    while (nameFromText(cut).size() > units)
        cut.chop(cut.size() >= 2 && cut.back().isLowSurrogate() ? 2 : 1);
    return nameFromText(cut);
}

// The file's number in its folder's file system in hexadecimal, the upper half of a 128-bit one only
// where it has one.
Name fileIdText(const FileId &id)
{
    if (id.inodeHigh == 0)
        return asciiName(QByteArray::number(id.inode, 16));
    return asciiName(QByteArray::number(id.inodeHigh, 16) + QByteArray::number(id.inode, 16).rightJustified(16, '0'));
}

// "<device>-<file number>-" in hexadecimal: a file's identity as the names of its copies carry it.
Name identityText(const FileId &id)
{
    return asciiName(QByteArray::number(id.device, 16)) + fixed().dash + fileIdText(id) + fixed().dash;
}

// A tag is ASCII letters and digits alone, in a name of bytes or of UTF-16.
bool isTag(NameView tag)
{
    return tag.size() == TagLength && std::all_of(tag.begin(), tag.end(), [](auto c) {
        const char16_t u = QChar(c).unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
    });
}

// The copies of the note in the folder: those with its identity in their names or, beside the note,
// its file number and its file system (a device number may change when the disk is mounted again).
QStringList copiesIn(const Folder &folder, const FileId &note, bool beside)
{
    const Name number = fixed().dash + fileIdText(note) + fixed().dash;
    const Name whole = fixed().oldInfix + identityText(note);
    QStringList copies;
    for (const Name &name : listFolder(folder)) {
        const qsizetype infix = name.lastIndexOf(fixed().oldInfix);
        if (infix < 0 || !name.endsWith(fixed().oldSuffix))
            continue;
        const qsizetype tagAt = name.size() - fixed().oldSuffix.size() - TagLength;
        if (tagAt <= infix || !isTag(NameView(name).sliced(tagAt, TagLength)))
            continue;
        const NameView ids = NameView(name).sliced(infix, tagAt - infix);
        bool matches;
        if (beside) {
            const NameView rest = ids.sliced(fixed().oldInfix.size());
            const qsizetype at = rest.indexOf(fixed().dash);
            matches = at > 0 && rest.sliced(at) == number;
        } else {
            matches = ids == whole;
        }
        FileId copy;
        if (matches && isLeftover(folder, name, &copy) && (!beside || copy.device == note.device))
            copies << pathIn(folder, name);
    }
    copies.sort();
    return copies;
}

}

Name randomTag()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray tag;
    for (int i = 0; i < TagLength; ++i)
        tag += letters[QRandomGenerator::global()->bounded(62)];
    return asciiName(tag);
}

Name programFilePrefix(const Name &noteName, QByteArrayView infix)
{
    return asciiName(".") + cutName(noteName, 200) + asciiName(infix);
}

Name unfinishedPrefix(const Name &noteName)
{
    return programFilePrefix(noteName, ".korvane-new-");
}

Name oldCopyName(const Name &noteName, const FileId &note)
{
    return cutName(noteName, 180) + fixed().oldInfix + identityText(note) + randomTag() + fixed().oldSuffix;
}

QList<Name> taggedNames(const Folder &folder, const QList<Name> &prefixes)
{
    QList<Name> found;
    for (const Name &name : listFolder(folder)) {
        for (const Name &prefix : prefixes) {
            if (name.size() == prefix.size() + TagLength && name.startsWith(prefix)
                && isTag(NameView(name).sliced(prefix.size())))
                found << name;
        }
    }
    return found;
}

void removeUnfinishedFiles(const Folder &folder, const Name &noteName)
{
    bool removed = false;
    for (const Name &name : taggedNames(folder, leftoverPrefixes(noteName)))
        removed |= removeLeftover(folder, name);
    if (removed)
        syncFolder(folder);
}

bool makeOldCopy(const SaveTarget &target, OldCopy *copy, NoteError *error)
{
    SystemError refused = 0;
    for (const bool inStateFolder : {false, true}) {
        if (!inStateFolder) {
            // A folder that never lets a name go would keep the copy for good.
            if (!target.folder.valid() || !letsNamesGo(target.folder))
                continue;
            copy->folder = sameFolder(target.folder);
        } else {
            copy->folder = openStateFolder(true);
            if (!copy->folder.valid()) {
                *error = target.error(Reason::StateFolderUnsafe, stateFolder());
                return false;
            }
        }
        Name unfinished;
        copy->file = createCopyFile(copy->folder, unfinishedPrefix(target.name), target.info, &unfinished);
        if (!copy->file.valid()) {
            const SystemError code = lastError();
            if (inStateFolder || !isRefusal(code)) {
                *error = target.error(inStateFolder && refused ? refused : code);
                return false;
            }
            refused = code;
            continue;
        }
        qint64 copied = 0;
        SystemError code = copyContent(target.note, copy->file, &copied);
        // A size other than the one the save began with: someone writes the note, locks or not.
        const bool changed = code == 0 && copied != sizeOf(target.info);
        if (code == 0 && !changed) {
            // The note's access (or, where it has none to give, the saver's alone): never the folder's.
            giveCopyAccess(copy->file, target.note, target.info);
            code = flush(copy->file);
        }
        releaseForMove(&copy->file);
        // Under its final name only when complete, and durably so before the note changes.
        bool made = code == 0 && !changed;
        for (int attempt = 0; made && attempt < 100; ++attempt) {
            copy->name = oldCopyName(target.name, target.id);
            code = moveToFreeName(copy->folder, unfinished, copy->name);
            if (code == 0)
                break;
            copy->name.clear();
            made = isNameTaken(code) && attempt < 99; // a name taken (by a copy a killed save left): another tag
        }
        if (made)
            code = syncFolder(copy->folder);
        // Held while the note is rewritten, so that no other save or open counts it as left behind;
        // read back from if the rewrite fails.
        if (made && code == 0)
            code = holdCopy(copy->folder, copy->name, &copy->file);
        if (!made || code != 0) {
            if (!copy->name.isEmpty())
                removeFile(copy->folder, copy->name);
            removeFile(copy->folder, unfinished);
            copy->file = File();
            *error = changed ? target.error(Reason::Changed) : target.error(code);
            return false;
        }
        copy->path = pathIn(copy->folder, copy->name);
        return true;
    }
    *error = target.error(refused);
    return false;
}

QStringList oldNoteCopies(const QString &path)
{
    if (path.isEmpty())
        return {};
    // The note as the system finds it, links followed: its copies are those of this very file,
    // whichever name or link led here.
    FileId id;
    Folder folder;
    if (!findNote(path, &id, &folder))
        return {};
    return oldCopiesOf(id, folder, openStateFolder(false));
}

QStringList oldCopiesOf(const FileId &note, const Folder &folder, const Folder &state)
{
    QStringList copies;
    if (folder.valid())
        copies << copiesIn(folder, note, true);
    if (state.valid())
        copies << copiesIn(state, note, false);
    return copies;
}

}
