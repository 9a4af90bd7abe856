// Reading a held note, the same on every system over the reads of save_primitives.h.
#include "notepad/note_store.h"
#include "notepad/save_primitives.h"

#include <algorithm>

namespace notepad {

NoteError readHeldNote(NoteHandle handle, const QString &path, qsizetype maxBytes, QByteArray *bytes)
{
    const NoteError tooLarge(Action::Read, Reason::TooLarge, path);
    qint64 expected = 0;
    if (const SystemError code = bytesLeft(handle, &expected))
        return systemError(Action::Read, code, path);
    if (expected > maxBytes)
        return tooLarge;
    bytes->resize(qsizetype(expected) + 1); // one more byte to see the end at once
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes->size()) {
            // The file grew while it was read.
            if (bytes->size() > maxBytes)
                return tooLarge;
            bytes->resize(bytes->size() + std::max<qsizetype>(bytes->size() / 2, 65536));
        }
        qsizetype got = 0;
        if (const SystemError code = readSome(handle, bytes->data() + filled, bytes->size() - filled, &got))
            return systemError(Action::Read, code, path);
        if (got == 0)
            break;
        filled += got;
    }
    bytes->truncate(filled);
    return {};
}

}
