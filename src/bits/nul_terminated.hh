// The characters of a std::string_view with a NUL after them, for the operations that take a C
// string: on the stack when short, else on the heap.  The C-string rules then apply to it, up to
// its first NUL.
#pragma once
#include <string.h>
#include <string>
#include <string_view>

namespace qel {
class nul_terminated$ {
    char local_[256];
    std::string long_;
    const char * text_;

public:
    explicit nul_terminated$(std::string_view text) {
        if (text.size() < sizeof local_) {
            if (!text.empty()) memcpy(local_, text.data(), text.size());
            local_[text.size()] = '\0';
            text_ = local_;
        } else {
            long_.assign(text);
            text_ = long_.c_str();
        }
    }
    nul_terminated$(const nul_terminated$ &) = delete;
    nul_terminated$ & operator=(const nul_terminated$ &) = delete;
    const char * c_str() const { return text_; }
    operator const char *() const { return text_; }
};
} // namespace qel
