#pragma once
// Another process that holds a file as long as this object lives: either another copy of the notepad
// (which opens it through the note file layer) or a program that locks it exclusively.
#include "notepad/note_file.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

class OtherProcess {
public:
    enum Hold { NotepadOpen, ExclusiveLock, ExclusiveFlock };

    OtherProcess(const QString &path, Hold hold)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            bool held = false;
            if (hold == NotepadOpen) {
                held = notepad::OpenNoteFile(path) != 0;
            } else if (hold == ExclusiveFlock) { // as `flock -x` and many programs hold a file
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
                held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            } else {
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
                struct flock lock {};
                lock.l_type = F_WRLCK;
                lock.l_whence = SEEK_SET;
                held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
            }
            const char answer = held ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            char byte;
            (void)!::read(release[0], &byte, 1); // returns when the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char answer = 'n';
        m_holding = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~OtherProcess()
    {
        if (m_release >= 0)
            ::close(m_release);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    OtherProcess(const OtherProcess &) = delete;
    OtherProcess &operator=(const OtherProcess &) = delete;
    bool holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_holding = false;
};
