#pragma once
// Makes a file or folder unwritable for this process, as an operator or a failing disk
// would: the immutable flag where chattr(1) may set it (it binds root too, and an open
// mapping of the file), else the mode without write bits. Put back when it goes.
#include <string>

namespace vesk_test {

class Unwritable {
public:
    explicit Unwritable(std::string path);
    ~Unwritable();
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    // Whether this process can in fact no longer write it (a test skips when not).
    bool works() const noexcept { return works_; }
    // Writable again before the end of the scope.
    void restore();

private:
    std::string path_;
    bool immutable_ = false;
    unsigned mode_ = 0;
    bool restored_ = false;
    bool works_ = false;
};

}  // namespace vesk_test
