// The second way of a save: the note's own file rewritten, behind a durable copy of its old content.
#include "notepad/save_core.h"

#include <algorithm>

namespace notepad {

bool rewriteInPlace(const SaveTarget &target, QByteArrayView content, NoteError *error)
{
    if (!canReadNote(target.note)) {
        *error = target.error(Reason::NoPermission); // the old content cannot be read for its copy
        return false;
    }
    OldCopy copy;
    if (!makeOldCopy(target, &copy, error))
        return false;
    const File &note = target.note;
    const qint64 oldSize = sizeOf(target.info);
    // Room for a longer note is taken first, so that a full disk stops the save before the note
    // changes (a file system that cannot take room ahead lets it go on); setting the length gives
    // back what is not used, on every way out.
    if (content.size() > oldSize) {
        const SystemError code = reserveRoom(note, content.size());
        const NoteError noRoom = code ? target.error(code) : NoteError();
        if (noRoom.reason() == Reason::DiskFull || noRoom.reason() == Reason::TooLarge) {
            setLength(note, oldSize);
            removeHeld(&copy.file, copy.folder, copy.name);
            *error = noRoom;
            return false;
        }
    }

    SystemError code = writeFromStart(note, content);
    if (code == 0)
        code = setLength(note, content.size());
    if (code == 0)
        code = flush(note);
    if (code == 0) {
        removeHeld(&copy.file, copy.folder, copy.name);
        return true;
    }
    // The note may be half written: the old content goes back from the copy; if that fails too, the
    // copy stays and the player is told where it is.
    qint64 restored = 0;
    if (copyContent(copy.file, note, &restored) == 0 && restored == oldSize && setLength(note, oldSize) == 0
        && flush(note) == 0) {
        removeHeld(&copy.file, copy.folder, copy.name);
        *error = target.error(code);
        return false;
    }
    setLength(note, std::max(oldSize, restored));
    *error = target.error(code);
    error->setKept(NoteError::Kept::OldCopy, copy.path);
    return false;
}

}
