#pragma once
// A full disk, in process: while a FileSizeLimit lives, no file of this process may
// grow beyond `bytes`; a write past it fails as it would on a full disk (EFBIG).
// Keep its scope to the write under test: it holds for every file of the process.
#include <csignal>
#include <sys/resource.h>

namespace velto::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The kernel signals the process as well; ignoring it leaves the failing write.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace velto::test
