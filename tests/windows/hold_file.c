// hold_file PATH READY [lock]: opens PATH for reading and writing without sharing it, as a Windows program
// that keeps a file to itself does, creates the file READY once it holds PATH, and holds PATH until it is
// ended. With "lock" it shares PATH for reading and writing instead and locks all its bytes (LockFileEx),
// as a program that locks the records it works on does. Exit status 1 when PATH cannot be opened or
// locked.
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3 && !(argc == 4 && lstrcmpW(argv[3], L"lock") == 0))
        return 2;
    const int lock = argc == 4;
    HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, lock ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE)
        return 1;
    OVERLAPPED whole = {0};
    if (lock && !LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return 1;
    HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(ready);
    Sleep(INFINITE);
    return 0;
}
