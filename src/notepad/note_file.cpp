/*
 * Implements the table of open note files. open holds a file through holdNote and stores its
 * handle, FileId and path under the next number. readText reads through that held handle and
 * decodes the bytes. close and the destructor release handles, and write saves through saveNote,
 * refusing any file whose FileId the table holds. The free functions forward to the single table
 * from noteFiles().
 */
#include "notepad/note_file.h"

#include "notepad/note_save.h"
#include "notepad/note_store.h"

#include <algorithm>
#include <climits>
#include <new>

namespace notepad {
namespace {

// The largest note that is read: far beyond any note, small enough for its text to fit in memory.
constexpr qsizetype MaxNoteBytes = qsizetype(1) << 30;

// A null error pointer is allowed and simply drops the report.
void setError(NoteError *error, const NoteError &value)
{
    if (error)
        *error = value;
}

}

NoteFiles::~NoteFiles()
{
    for (const auto &[number, file] : m_files)
        releaseNote(file.handle);
}

int NoteFiles::open(const QString &path, NoteError *error)
{
    // Clears any earlier error, so a success leaves none behind.
    setError(error, {});
    if (path.isEmpty()) {
        setError(error, NoteError(Action::Open, Reason::EmptyPath, path));
        return 0;
    }
    if (m_lastNumber == INT_MAX) {
        // Numbers are never reused, and none is left.
        setError(error, NoteError(Action::Open, Reason::Other, path, QStringLiteral("打开的文件太多")));
        return 0;
    }
    NoteHandle handle = NoHandle;
    FileId id;
    // A NoteError converts to true only when it carries a reason.
    if (const NoteError failure = holdNote(path, &handle, &id)) {
        setError(error, failure);
        return 0;
    }
    // The number is taken only after holdNote succeeds, so a failed open uses up no number.
    const int number = ++m_lastNumber;
    m_files.emplace(number, OpenFile{handle, id, path});
    return number;
}

QString NoteFiles::readText(int number, NoteError *error)
{
    setError(error, {});
    const auto it = m_files.find(number);
    if (it == m_files.end())
        return {};
    const OpenFile &file = it->second;
    // Running out of memory while reading or decoding is reported as TooLarge instead of escaping.
    try {
        QByteArray bytes;
        if (const NoteError failure = readHeldNote(file.handle, file.path, MaxNoteBytes, &bytes)) {
            setError(error, failure);
            return {};
        }
        return textFromNoteBytes(std::move(bytes));
    } catch (const std::bad_alloc &) {
        setError(error, NoteError(Action::Read, Reason::TooLarge, file.path));
        return {};
    }
}

void NoteFiles::close(int number)
{
    const auto it = m_files.find(number);
    if (it == m_files.end())
        return;
    // Releases the handle before erasing its entry, which still holds it.
    releaseNote(it->second.handle);
    m_files.erase(it);
}

bool NoteFiles::holds(const FileId &id) const
{
    // Compares FileIds and not paths, so another name or link to a held file also counts as held.
    return std::any_of(m_files.begin(), m_files.end(), [&](const auto &entry) { return entry.second.id == id; });
}

bool NoteFiles::write(const QString &path, QByteArrayView content, NoteError *error) const
{
    // saveNote calls back with the id of the file it would replace, and holds() decides whether to
    // refuse it.
    return saveNote(path, content, error, [this](const FileId &id) { return holds(id); });
}

NoteFiles &noteFiles()
{
    // One table for the whole program, created on first use; its destructor releases what is still
    // open when the program ends.
    static NoteFiles files;
    return files;
}

int OpenNoteFile(const QString &path, NoteError *error)
{
    return noteFiles().open(path, error);
}

QString ReadNoteText(int number, NoteError *error)
{
    return noteFiles().readText(number, error);
}

void CloseNoteFile(int number)
{
    noteFiles().close(number);
}

bool WriteNoteFile(const QString &path, QByteArrayView content, NoteError *error)
{
    return noteFiles().write(path, content, error);
}

}
