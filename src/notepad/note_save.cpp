// The save of a note, the same on every system: which of the two ways it takes (save_core.h), and
// what it tells the player when it fails.
#include "notepad/note_save.h"
#include "notepad/save_core.h"

#include <QDir>

namespace notepad {

NoteSave::NoteSave(const QString &path, QByteArrayView content, NoteError *error) : m_content(content), m_error(error)
{
    m_target.path = path;
}

bool NoteSave::run(const HeldByNotepad &heldByNotepad)
{
    if (m_target.path.isEmpty())
        return report(m_target.error(Reason::EmptyPath));
    if (!openNote(heldByNotepad))
        return false;
    // Beside a note that is not there yet, what a killed save left may be its only text.
    if (m_target.folder.valid() && (m_target.note.valid() || !replaceMayEmptyName()))
        removeUnfinishedFiles(m_target.folder, m_target.name);
    const Folder state = openStateFolder(false);
    if (state.valid())
        removeUnfinishedFiles(state, m_target.name);

    if (!m_target.note.valid())
        return createNote();
    // Replacing needs a name to replace, a single one, and a folder that lets names go; a note with
    // copies of a killed save keeps its identity, by which they are found, until they are gone.
    bool mustRewrite = linkCount(m_target.info) > 1 || !m_target.folder.valid() || !letsNamesGo(m_target.folder)
            || !oldCopiesOf(m_target.id, m_target.folder, state).isEmpty();
    if (!mustRewrite) {
        if (replace(&mustRewrite))
            return true;
        if (!mustRewrite)
            return false;
    }
    return rewriteInPlace(m_target, m_content, m_error);
}

bool NoteSave::durable(SystemError code)
{
    if (code == 0)
        return true;
    m_target.existed = false; // the note is the new one, only perhaps not yet on the disk
    return failWith(code);
}

bool NoteSave::report(const NoteError &error)
{
    dropCreatedNote();
    *m_error = error;
    return false;
}

NoteError SaveTarget::error(SystemError code) const
{
    const NoteError failure = systemError(Action::Save, code, path);
    return error(failure.reason(), failure.detail());
}

NoteError SaveTarget::error(Reason reason, const QString &detail) const
{
    NoteError error(Action::Save, reason, path, detail);
    if (existed)
        error.setKept(NoteError::Kept::OldContent);
    return error;
}

bool saveNote(const QString &path, QByteArrayView content, NoteError *error, const HeldByNotepad &heldByNotepad)
{
    NoteError ignored;
    if (!error)
        error = &ignored;
    *error = {};
    return NoteSave(path, content, error).run(heldByNotepad);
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
