#pragma once
// Why a note file could not be opened, read or saved, and the text that tells the player so.
#include <QString>

namespace notepad {

// A failure, with the path it concerns.
class NoteError {
public:
    enum class Action { Open, Read, Save };
    enum class Reason {
        None,
        EmptyPath,      // no file name was given
        Missing,        // the file does not exist
        IsFolder,       // the name is that of a folder
        NotAFile,       // a device, pipe or socket, not a plain file
        ReadOnly,       // the file's permission bits grant no writing, or its file system is read-only
        NoPermission,   // the user may not open the file or create files in its folder
        HeldByNotepad,  // saving onto the file that the notepad itself holds open
        InUse,          // another program, or another copy of this one, holds the file
        FolderGone,     // the folder of the file does not exist (any more)
        DiskFull,       // no space left on the disk
        TooLarge,       // the file is larger than the program or the system can handle
        Planted,        // another user's file in a folder that everyone may write to (such as /tmp)
        ReservedName,   // a name that the system keeps for a device (CON, NUL, COM1, ...)
        Changed,        // another program changed the file while it was being saved
        StateFolderUnsafe, // the folder for copies (detail()) is not the user's own, closed to others
        Other,          // any other failure; detail() gives the system's text
    };

    NoteError() = default;
    NoteError(Action action, Reason reason, const QString &path, const QString &detail = {})
        : m_action(action), m_reason(reason), m_path(path), m_detail(detail) {}

    // What a failed save kept of the note: nothing (there was none), its old content untouched, its
    // old content in a copy at keptCopy(), as the note itself may be half written, or, where a save
    // was cut short while the note's name held no file, the text it wrote at keptCopy() and the old
    // content, if it is known, at keptOld().
    enum class Kept { Nothing, OldContent, OldCopy, Unplaced };
    void setKept(Kept kept, const QString &copy = {}, const QString &old = {})
    {
        m_kept = kept;
        m_keptCopy = copy;
        m_keptOld = old;
    }
    Kept kept() const { return m_kept; }
    QString keptCopy() const { return m_keptCopy; }
    QString keptOld() const { return m_keptOld; }

    explicit operator bool() const { return m_reason != Reason::None; }
    Action action() const { return m_action; }
    Reason reason() const { return m_reason; }
    QString path() const { return m_path; }
    QString detail() const { return m_detail; }

    // The text for an error message box, e.g. "无法打开文件“/x/a.txt”：文件不存在。"; a failed save
    // adds what it kept.
    QString message() const;

private:
    Action m_action = Action::Open;
    Reason m_reason = Reason::None;
    QString m_path;
    QString m_detail;
    Kept m_kept = Kept::Nothing;
    QString m_keptCopy;
    QString m_keptOld;
};

// The notepad's own code names the two by themselves.
using Reason = NoteError::Reason;
using Action = NoteError::Action;

}
