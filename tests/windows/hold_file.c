// hold_file PATH READY [lock]: opens PATH for reading and writing without sharing it, as a Windows program
// that keeps a file to itself does, creates the file READY once it holds PATH, and holds PATH until it is
// ended. With "lock" it shares PATH for reading and writing instead and locks all its bytes (LockFileEx),
// as a program that locks the records it works on does. Exit status 1 when PATH cannot be opened or
// locked.
//
// hold_file FOLDER READY scan [delete]: as a virus scanner, a search indexer or a sync client does, opens
// every file in FOLDER for reading, sharing reading and writing (and deleting, with "delete"), holds them
// half a second, lets them go for half a second, and again, until it is ended. READY is created after
// the first round.
#include <windows.h>

static int hold(const wchar_t *path, const wchar_t *ready, int lock)
{
    HANDLE held = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, lock ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE)
        return 1;
    OVERLAPPED whole = {0};
    if (lock && !LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return 1;
    HANDLE made = CreateFileW(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (made == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(made);
    Sleep(INFINITE);
    return 0;
}

static int scan(const wchar_t *folder, const wchar_t *ready, DWORD share)
{
    enum { MostFiles = 256 };
    static HANDLE open[MostFiles];
    wchar_t pattern[MAX_PATH], path[MAX_PATH];
    if (lstrlenW(folder) > MAX_PATH - 4)
        return 2;
    lstrcpyW(pattern, folder);
    lstrcatW(pattern, L"\\*");
    for (int round = 0;; ++round) {
        int count = 0;
        WIN32_FIND_DATAW found;
        HANDLE listing = FindFirstFileW(pattern, &found);
        if (listing == INVALID_HANDLE_VALUE)
            return 1;
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || count == MostFiles
                || lstrlenW(folder) + 1 + lstrlenW(found.cFileName) >= MAX_PATH)
                continue;
            lstrcpyW(path, folder);
            lstrcatW(path, L"\\");
            lstrcatW(path, found.cFileName);
            // A file that went meanwhile, or that its writer does not share yet, is left for the next round.
            HANDLE file = CreateFileW(path, GENERIC_READ, share, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
            if (file != INVALID_HANDLE_VALUE)
                open[count++] = file;
        } while (FindNextFileW(listing, &found));
        FindClose(listing);
        Sleep(500);
        while (count > 0)
            CloseHandle(open[--count]);
        if (round == 0) {
            HANDLE made = CreateFileW(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            if (made == INVALID_HANDLE_VALUE)
                return 1;
            CloseHandle(made);
        }
        Sleep(500);
    }
}

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3)
        return hold(argv[1], argv[2], 0);
    if (argc == 4 && lstrcmpW(argv[3], L"lock") == 0)
        return hold(argv[1], argv[2], 1);
    if (argc == 4 && lstrcmpW(argv[3], L"scan") == 0)
        return scan(argv[1], argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (argc == 5 && lstrcmpW(argv[3], L"scan") == 0 && lstrcmpW(argv[4], L"delete") == 0)
        return scan(argv[1], argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return 2;
}
