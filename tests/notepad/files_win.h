#pragma once
// What the Windows tests of the note files do to files as another program would: open them with a share
// mode of their own, read and write their bytes (file_bytes.h), list a folder with its hidden files.
#include "file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <windows.h>

inline std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

inline HANDLE openAs(const QString &path, DWORD access, DWORD share)
{
    return ::CreateFileW(native(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A handle of another program's, closed when the test is done with it.
struct OtherHandle {
    HANDLE handle;
    explicit OtherHandle(HANDLE h) : handle(h) {}
    ~OtherHandle() { close(); }
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    void close()
    {
        if (valid())
            ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
};

// The notes of a test function go into a fresh folder of their own; the copies that cannot go beside
// a note into a state folder of the test's instead of the user's.
class NoteFolderTest : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> dir;
    QString at(const QString &name) const { return dir->filePath(name); }

    // The test's state folder's parent (LOCALAPPDATA), for initTestCase.
    static QString useOwnStateFolder()
    {
        static QTemporaryDir state;
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(state.path()).toLocal8Bit());
        return state.isValid() ? state.path() : QString();
    }
    // For init.
    bool makeFolder()
    {
        dir = std::make_unique<QTemporaryDir>();
        return dir->isValid();
    }
};
