// The save contract's set-up on Windows: the read-only attribute, hard links, the device NUL, handles that
// share nothing, and the small file system that scripts/test-windows.sh mounts (KORVANE_SMALL_FOLDER).
#include "contract_setup.h"
#include "files_win.h"

// Sets READONLY as the only attribute, replacing any others; the call's BOOL becomes the bool
// result.
bool makeReadOnly(const QString &path)
{
    return ::SetFileAttributesW(native(path).c_str(), FILE_ATTRIBUTE_READONLY);
}

// CreateHardLinkW takes the new name first and the existing file second, the reverse of this
// function's parameters.
bool makeHardLink(const QString &existing, const QString &link)
{
    return ::CreateHardLinkW(native(link).c_str(), native(existing).c_str(), nullptr);
}

int linkCount(const QString &path)
{
    BY_HANDLE_FILE_INFORMATION info {};
    // Opens for attribute reading only and shares everything, so counting does not disturb a
    // program holding the file.
    OtherHandle file(openAs(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    return file.valid() && ::GetFileInformationByHandle(file.handle, &info) ? int(info.nNumberOfLinks) : 0;
}

// ARCHIVE only marks a file changed since its last backup, as every save does.
quint32 fileMarks(const QString &path)
{
    // Masking ARCHIVE lets the marks compare equal before and after a save, which sets it.
    return ::GetFileAttributesW(native(path).c_str()) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE);
}

// The folder is ignored: NUL is reserved in every folder, so the bare name is enough.
QString makeNotAPlainFile(const QString &)
{
    return QStringLiteral("NUL");
}

const notepad::NoteError::Reason savingNotAPlainFile = notepad::NoteError::Reason::ReservedName;

namespace {

class NotepadHolder : public Holder {
public:
    // Opens the note through NoteFiles as the program does; holding treats a number of 0 as not
    // held.
    explicit NotepadHolder(const QString &path) : m_number(m_files.open(path)) {}
    bool holding() const override { return m_number != 0; }

private:
    notepad::NoteFiles m_files;
    int m_number;
};

class HandleHolder : public Holder {
public:
    // A share mode of 0 refuses every other open of the file while the handle lives.
    HandleHolder(const QString &path, DWORD access) : m_handle(openAs(path, access, 0)) {}
    bool holding() const override { return m_handle.valid(); }

private:
    OtherHandle m_handle;
};

}

std::unique_ptr<Holder> holdAsAnotherProgram(const QString &path, Holder::Kind kind)
{
    switch (kind) {
    case Holder::AnotherNotepad:
        return std::make_unique<NotepadHolder>(path);
    case Holder::Locked:
        return std::make_unique<HandleHolder>(path, GENERIC_READ | GENERIC_WRITE);
    case Holder::LiveSave:
        break;
    }
    // LiveSave breaks out of the switch to here and adds DELETE access to reading and writing.
    return std::make_unique<HandleHolder>(path, GENERIC_READ | GENERIC_WRITE | DELETE);
}

SmallFileSystem::SmallFileSystem()
{
    // The folder comes from the environment with forward slashes; nothing is mounted here, so the
    // destructor has nothing to undo.
    m_folder = QDir::fromNativeSeparators(qEnvironmentVariable("KORVANE_SMALL_FOLDER"));
    if (m_folder.isEmpty())
        m_whyNot = QStringLiteral("no small file system to fill (KORVANE_SMALL_FOLDER; scripts/test-windows.sh mounts one as root)");
}

SmallFileSystem::~SmallFileSystem() = default;

qint64 SmallFileSystem::freeBytes() const
{
    ULARGE_INTEGER free {};
    // Bytes free to the calling user; 0 when the call fails, as when no folder was given.
    return ::GetDiskFreeSpaceExW(native(m_folder).c_str(), &free, nullptr, nullptr) ? qint64(free.QuadPart) : 0;
}
