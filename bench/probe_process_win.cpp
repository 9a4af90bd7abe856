// The probe started with CreateProcessW. Wine answers no question about the memory of a process that has
// ended, so the probe writes its own peak working set (GetProcessMemoryInfo, which Wine takes from the
// kernel's high-water mark of the process's resident memory) into a file that runProbe names in an
// environment variable, and runProbe reads it back.
#include "probe_process.h"

#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr wchar_t PeakFileVariable[] = L"KORVANE_PROBE_PEAK_FILE";

std::wstring widened(const std::string &text)
{
    std::wstring wide(size_t(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), int(wide.size()));
    wide.pop_back(); // the terminating null
    return wide;
}

[[noreturn]] void fail(const std::string &probe, const std::string &mode, const std::string &why)
{
    std::fprintf(stderr, "startup_bench: %s %s failed (%s)\n", probe.c_str(), mode.c_str(), why.c_str());
    std::exit(1);
}

}

ProbeRun runProbe(const std::string &probe, const std::string &mode)
{
    wchar_t folder[MAX_PATH + 1], peakFile[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"kvp", 0, peakFile))
        fail(probe, mode, "no file for its peak memory, error " + std::to_string(GetLastError()));
    SetEnvironmentVariableW(PeakFileVariable, peakFile);

    // The probes' own chatter (Qt's notes on the platform) is not part of the figures.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                                    nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = null;
    std::wstring command = L"\"" + widened(probe) + L"\" " + widened(mode);
    PROCESS_INFORMATION process{};

    // Wine now and then fails to start a process at all on a busy machine (ERROR_INTERNAL_ERROR, once in
    // some 400 starts): such a start is tried again, and timed from the start that went through.
    auto t0 = std::chrono::steady_clock::now();
    for (int attempt = 1;; ++attempt) {
        t0 = std::chrono::steady_clock::now();
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
            break;
        const std::string why = "CreateProcessW error " + std::to_string(GetLastError());
        if (attempt == 3)
            fail(probe, mode, why);
        std::fprintf(stderr, "startup_bench: %s %s did not start (%s); again\n", probe.c_str(), mode.c_str(), why.c_str());
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    const auto t1 = std::chrono::steady_clock::now();

    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(null);
    if (status != 0)
        fail(probe, mode, "exit status " + std::to_string(status));
    long peakKiB = 0;
    FILE *file = _wfopen(peakFile, L"r");
    const bool read = file && std::fscanf(file, "%ld", &peakKiB) == 1 && peakKiB > 0;
    if (file)
        std::fclose(file);
    DeleteFileW(peakFile);
    if (!read)
        fail(probe, mode, "it reported no peak memory");
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), peakKiB};
}

void reportPeakMemory()
{
    wchar_t peakFile[MAX_PATH + 1];
    const DWORD length = GetEnvironmentVariableW(PeakFileVariable, peakFile, MAX_PATH + 1);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (length == 0 || length > MAX_PATH || !GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return; // runProbe then reports that no peak came
    if (FILE *file = _wfopen(peakFile, L"w")) {
        std::fprintf(file, "%lld\n", static_cast<long long>(counters.PeakWorkingSetSize / 1024));
        std::fclose(file);
    }
}
