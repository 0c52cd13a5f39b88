// A file size limit of the test's own, as a full disk makes writes fail past a size.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace quindle::testsupport {

// While alive, writes past bytes fail with EFBIG instead of raising SIGXFSZ; the limit and the
// signal's disposition are put back at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldhandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldhandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldhandler_)(int) = SIG_DFL;
};

} // namespace quindle::testsupport
