// The directive loop of the C23 scanf (see scanf23.hh), written once over a character source: a
// FILE or a NUL-terminated text.  Each conversion reads exactly the characters glibc's scanf reads,
// including the one character of look-ahead that it gives back, so the end-of-file indicator, the
// text left unread and %n come out the same; numbers are converted as libc's strto* functions
// convert them, with the same errno.
#include "bits/scanf23.hh"
#include <ctype.h>
#include <errno.h>
#include <langinfo.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/single_threaded.h>

namespace qel {
namespace {

// ---- character sources: get() returns the next byte (0 to 255) or EOF; unget(c) gives back the
// byte that get() returned last.

struct file_source {
    FILE * file;
    int get() { return getc_unlocked(file); }
    // The byte just read from the buffer is given back by stepping back over it, as ungetc itself
    // does first (the end-of-file indicator cannot be set after a byte was read).
    void unget(int c) {
        if (file->_IO_read_ptr > file->_IO_read_base && (unsigned char)file->_IO_read_ptr[-1] == c) file->_IO_read_ptr -= 1;
        else ungetc(c, file);
    }
};

struct text_source {
    const unsigned char * next;
    int get() { return *next != '\0' ? *next++ : EOF; }
    void unget(int) { next -= 1; }
};

// A source as one scan sees it.  Once it has met the end (or a read error) it reads no more, and
// every later read sets errno back to what it was when the end was met, as glibc's scanf does: an
// ERANGE of an earlier conversion is lost when a later one meets the end.  consumed counts the
// characters taken and not given back, for %n.
template <class Source> struct reader {
    Source & source;
    long consumed = 0;
    bool ended = false;
    int end_error = 0;
    int get() {
        if (ended) {
            errno = end_error;
            return EOF;
        }
        int c = source.get();
        if (c == EOF) {
            ended = true;
            end_error = errno;
        } else {
            consumed += 1;
        }
        return c;
    }
    void unget(int c) {
        if (c == EOF) return;
        source.unget(c);
        consumed -= 1;
    }
    // The white space before a conversion.  errno is kept, and is 0 while reading, so an end met
    // here leaves 0 for the later reads; an interrupted read is an input failure (false).
    bool skip_white() {
        if (ended) return true;
        int saved = errno, c;
        errno = 0;
        do {
            c = get();
            if (c == EOF && errno == EINTR) return false;
        } while (isspace(c));
        errno = saved;
        unget(c);
        return true;
    }
};

// ---- directives

enum class length : unsigned char { hh, h, none, l, ll };   // j is ll; z and t are l

struct directive {
    bool suppress = false;
    long width = -1;            // -1: none (so is an explicit 0)
    length size = length::none;
    bool unsupported = false;   // wide, allocating or positional
    unsigned char conv = 0;
    const unsigned char * set = nullptr;  // for '[': the text after the bracket
    const unsigned char * set_end = nullptr;  // and its closing bracket
};

// Parses a directive after its '%'; returns the format after the conversion letter.
const unsigned char * parse(const unsigned char * f, directive & d) {
    for (;; f += 1) {
        if (*f == '*') d.suppress = true;
        else if (*f != '\'' && *f != 'I') break;   // grouping and locale digits: nothing here
    }
    if (*f >= '0' && *f <= '9') {
        long w = 0;
        for (; *f >= '0' && *f <= '9'; f += 1) w = w < INT_MAX ? w * 10 + (*f - '0') : w;
        if (*f == '$') d.unsupported = true, f += 1;
        d.width = w == 0 ? -1 : w;
    }
    if (*f == 'm') d.unsupported = true, f += 1;
    switch (*f) {
    case 'h': d.size = f[1] == 'h' ? (f += 2, length::hh) : (f += 1, length::h); break;
    case 'l': d.size = f[1] == 'l' ? (f += 2, length::ll) : (f += 1, length::l); break;
    case 'L': case 'q': case 'j': d.size = length::ll, f += 1; break;
    case 'z': case 'Z': case 't': d.size = length::l, f += 1; break;
    }
    d.conv = *f;
    if (*f != '\0') f += 1;
    if (d.conv == '[') {
        d.set = f;
        // The set ends at the first ']' that is not its first member (after an optional '^').
        if (*f == '^') f += 1;
        if (*f == ']' || *f == '-') f += 1;
        while (*f != '\0' && *f != ']') f += 1;
        d.set_end = f;
        if (*f == '\0') d.unsupported = true;   // no closing bracket
        else f += 1;
    }
    return f;
}

// The members of a scan set, from the text after its '[' up to its closing ']' (end).  A '-'
// between two members, neither the first nor the last of the set, stands for every byte from the
// format character before it up to the one after it when those are in order; otherwise it is a
// member itself.
struct scan_set {
    bool member[UCHAR_MAX + 1] = {};
    scan_set(const unsigned char * f, const unsigned char * end) {
        bool negate = f < end && *f == '^';
        if (negate) f += 1;
        if (f < end && (*f == ']' || *f == '-')) member[*f++] = true;
        for (; f < end; f += 1) {
            if (*f == '-' && f + 1 < end && f[-1] <= f[1]) {
                for (unsigned c = f[-1]; c < f[1]; c += 1) member[c] = true;
            } else {
                member[*f] = true;
            }
        }
        if (negate)
            for (bool & m : member) m = !m;
    }
};

enum class outcome { stored, matching_failure, input_failure };

void store_integer(void * target, length size, unsigned long long v) {
    switch (size) {
    case length::hh: *static_cast<unsigned char *>(target) = (unsigned char)v; break;
    case length::h: *static_cast<unsigned short *>(target) = (unsigned short)v; break;
    case length::none: *static_cast<unsigned int *>(target) = (unsigned int)v; break;
    case length::l: *static_cast<unsigned long *>(target) = (unsigned long)v; break;
    case length::ll: *static_cast<unsigned long long *>(target) = v; break;
    }
}

int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// ---- integers: d i u o x X p, and U (i's text, converted as unsigned)

template <class R> outcome read_integer(R & in, const directive & d, void * target) {
    int base = d.conv == 'd' || d.conv == 'u' ? 10 : d.conv == 'o' ? 8 : d.conv == 'i' || d.conv == 'U' ? 0 : 16;
    bool is_signed = d.conv == 'd' || d.conv == 'i';
    long width = d.width;
    int c = in.get();
    if (c == EOF) return outcome::input_failure;
    bool sign = c == '-' || c == '+', negative = c == '-', digits = false;
    if (sign) {
        if (width > 0) width -= 1;
        c = in.get();
    }
    // A prefix: 0x or 0X for bases 0 and 16, 0b or 0B for base 0 (the C23 rule), else 0 makes
    // base 0 octal.  The 0 itself is a number, whatever follows it.
    if (width != 0 && c == '0') {
        digits = true;
        if (width > 0) width -= 1;
        c = in.get();
        if (width != 0 && (c == 'x' || c == 'X')) {
            if (base == 0) base = 16;
            if (base == 16) {
                if (width > 0) width -= 1;
                c = in.get();
            }
        } else if (width != 0 && base == 0 && (c == 'b' || c == 'B')) {
            base = 2;
            if (width > 0) width -= 1;
            c = in.get();
        } else if (base == 0) {
            base = 8;
        }
    }
    if (base == 0) base = 10;
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (int v; c != EOF && width != 0 && (v = digit_value(c)) < base;) {
        digits = true;
        if (__builtin_mul_overflow(magnitude, (unsigned)base, &magnitude) ||
            __builtin_add_overflow(magnitude, (unsigned)v, &magnitude))
            overflow = true;
        if (width > 0) width -= 1;
        c = in.get();
    }
    if (!digits) {
        // No number.  A pointer may also be written "(nil)".
        if (d.conv == 'p' && !sign && (width < 0 || width >= 5) && c == '(' && tolower(c = in.get()) == 'n' &&
            tolower(c = in.get()) == 'i' && tolower(c = in.get()) == 'l' && (c = in.get()) == ')') {
            if (target != nullptr) *static_cast<void **>(target) = nullptr;
            return outcome::stored;
        }
        in.unget(c);
        return outcome::matching_failure;
    }
    in.unget(c);
    // The range rules of strtoll and strtoull.
    unsigned long long value;
    if (is_signed) {
        unsigned long long limit = negative ? 0ULL - (unsigned long long)LLONG_MIN : (unsigned long long)LLONG_MAX;
        if (overflow || magnitude > limit) {
            errno = ERANGE;
            magnitude = limit;
        }
        value = negative ? 0ULL - magnitude : magnitude;
    } else if (overflow) {
        errno = ERANGE;
        value = ULLONG_MAX;
    } else {
        value = negative ? 0ULL - magnitude : magnitude;
    }
    if (target == nullptr) return outcome::stored;
    if (d.conv == 'p') *static_cast<void **>(target) = (void *)(uintptr_t)value;
    else store_integer(target, d.size, value);
    return outcome::stored;
}

// ---- floating: a e f g and their capitals

// The text of a floating field, on the stack unless it is very long.
class field_text {
    char small_[128];
    char * data_ = small_;
    size_t size_ = 0, capacity_ = sizeof small_;

public:
    field_text() = default;
    field_text(const field_text &) = delete;
    field_text & operator=(const field_text &) = delete;
    ~field_text() {
        if (data_ != small_) free(data_);
    }
    bool add(int c) {
        if (size_ + 1 == capacity_) {
            char * bigger = static_cast<char *>(malloc(capacity_ * 2));
            if (bigger == nullptr) return false;
            memcpy(bigger, data_, size_);
            if (data_ != small_) free(data_);
            data_ = bigger;
            capacity_ *= 2;
        }
        data_[size_++] = (char)c;
        return true;
    }
    size_t size() const { return size_; }
    char last() const { return size_ > 0 ? data_[size_ - 1] : '\0'; }
    char * c_str() {
        data_[size_] = '\0';
        return data_;
    }
};

// Reads the rest of a word after its first letter: each further letter of word, case ignored,
// must follow within the width.  The letter that does not match stays consumed.
template <class R> bool read_word(R & in, long & width, const char * word, field_text & text) {
    for (; *word != '\0'; word += 1) {
        int c;
        if (width == 0 || (c = in.get()) == EOF || tolower(c) != *word) return false;
        if (width > 0) width -= 1;
        if (!text.add(c)) return false;
    }
    return true;
}

template <class R> outcome read_floating(R & in, const directive & d, void * target) {
    field_text text;
    long width = d.width;
    int c = in.get();
    if (width > 0) width -= 1;
    if (c == EOF) return outcome::input_failure;
    bool sign = c == '-' || c == '+';
    if (sign) {
        if (!text.add(c) || width == 0 || (c = in.get()) == EOF) return outcome::matching_failure;
        if (width > 0) width -= 1;
    }
    if (tolower(c) == 'n') {
        if (!text.add(c) || !read_word(in, width, "an", text)) return outcome::matching_failure;
    } else if (tolower(c) == 'i') {
        if (!text.add(c) || !read_word(in, width, "nf", text)) return outcome::matching_failure;
        if (width != 0 && (c = in.get()) != EOF) {
            // "inf" is complete; "infi" must go on to "infinity".
            if (tolower(c) != 'i') {
                in.unget(c);
            } else {
                if (width > 0) width -= 1;
                if (!text.add(c) || !read_word(in, width, "nity", text)) return outcome::matching_failure;
            }
        }
    } else {
        const int radix = (unsigned char)*nl_langinfo(RADIXCHAR);
        char exponent = 'e';
        bool hex = false, got_digit = false, got_dot = false, got_exponent = false;
        if (width != 0 && c == '0') {
            if (!text.add(c)) return outcome::matching_failure;
            c = in.get();
            if (width > 0) width -= 1;
            if (width != 0 && tolower(c) == 'x') {
                if (!text.add(c)) return outcome::matching_failure;
                hex = true;
                exponent = 'p';
                c = in.get();
                if (width > 0) width -= 1;
            } else {
                got_digit = true;
            }
        }
        for (;;) {
            bool taken = true;
            if (isdigit(c) || (hex && !got_exponent && isxdigit(c))) got_digit = true;
            else if (got_exponent && text.last() == exponent && (c == '-' || c == '+')) {}
            else if (got_digit && !got_exponent && tolower(c) == exponent) got_exponent = got_dot = true, c = exponent;
            else if (!got_dot && c == radix) got_dot = true;
            else taken = false;
            if (!taken) {
                in.unget(c);
                break;
            }
            if (!text.add(c)) return outcome::matching_failure;
            if (width == 0 || (c = in.get()) == EOF) break;
            if (width > 0) width -= 1;
        }
        // Nothing after the sign, or nothing after 0x.
        if (text.size() == (size_t)sign || (hex && text.size() == 2 + (size_t)sign)) return outcome::matching_failure;
    }
    char * start = text.c_str();
    char * end;
    switch (d.size) {
    case length::l: {
        double v = strtod(start, &end);
        if (end != start && target != nullptr) *static_cast<double *>(target) = v;
        break;
    }
    case length::ll: {
        long double v = strtold(start, &end);
        if (end != start && target != nullptr) *static_cast<long double *>(target) = v;
        break;
    }
    default: {
        float v = strtof(start, &end);
        if (end != start && target != nullptr) *static_cast<float *>(target) = v;
        break;
    }
    }
    return end == start ? outcome::matching_failure : outcome::stored;
}

// ---- characters: c s [

template <class R> outcome read_characters(R & in, const directive & d, char * target) {
    long width = d.width;
    if (width < 0) width = d.conv == 'c' ? 1 : LONG_MAX;
    int c = in.get();
    if (c == EOF) return outcome::input_failure;
    if (d.conv == 'c') {
        do {
            if (target != nullptr) *target++ = (char)c;
        } while (--width > 0 && (c = in.get()) != EOF);
        return outcome::stored;
    }
    long taken = 0;
    if (d.conv == 's') {
        do {
            if (isspace(c)) {
                in.unget(c);
                break;
            }
            if (target != nullptr) *target++ = (char)c;
            taken += 1;
        } while (--width > 0 && (c = in.get()) != EOF);
    } else {
        scan_set set(d.set, d.set_end);
        do {
            if (!set.member[c]) {
                in.unget(c);
                break;
            }
            if (target != nullptr) *target++ = (char)c;
            taken += 1;
        } while (--width > 0 && (c = in.get()) != EOF);
        if (taken == 0) return outcome::matching_failure;
    }
    if (target != nullptr) *target = '\0';
    return outcome::stored;
}

// ---- the directive loop: the one function that walks the argument list

template <class Source> int scan(Source & source, const char * format, va_list args) {
    reader<Source> in{source};
    int done = 0;               // assignments made: the result
    bool skip_space = false;    // white space in the format, not yet matched
    for (const unsigned char * f = reinterpret_cast<const unsigned char *>(format); *f != '\0';) {
        if (*f != '%') {
            unsigned fc = *f++;
            if (isspace(fc)) {
                skip_space = true;
                continue;
            }
            int c = in.get();
            if (skip_space)
                while (isspace(c)) c = in.get();
            skip_space = false;
            if (c == EOF) return done != 0 ? done : EOF;
            if (c != (int)fc) {
                in.unget(c);
                return done;
            }
            continue;
        }
        directive d;
        f = parse(f + 1, d);
        if (d.conv == '\0') return done;
        if ((skip_space || (d.conv != '[' && d.conv != 'c' && d.conv != 'C' && d.conv != 'n')) && !in.skip_white())
            return done != 0 ? done : EOF;
        skip_space = false;
        bool wide = d.size == length::l && (d.conv == 'c' || d.conv == 's' || d.conv == '[');
        if (d.unsupported || wide) return done;
        outcome result;
        switch (d.conv) {
        case '%': {
            int c = in.get();
            if (c == EOF) return done != 0 ? done : EOF;
            if (c != '%') {
                in.unget(c);
                return done;
            }
            continue;
        }
        case 'n':
            if (!d.suppress) store_integer(va_arg(args, void *), d.size, (unsigned long long)in.consumed);
            continue;
        case 'c': case 's': case '[':
            result = read_characters(in, d, d.suppress ? nullptr : va_arg(args, char *));
            break;
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'p': case 'U':
            result = read_integer(in, d, d.suppress ? nullptr : va_arg(args, void *));
            break;
        case 'a': case 'A': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
            result = read_floating(in, d, d.suppress ? nullptr : va_arg(args, void *));
            break;
        default:
            return done;
        }
        if (result == outcome::input_failure) return done != 0 ? done : EOF;
        if (result == outcome::matching_failure) return done;
        if (!d.suppress) done += 1;
    }
    if (skip_space) {
        int c;
        do c = in.get();
        while (isspace(c));
        in.unget(c);
    }
    return done;
}

} // namespace

// The FILE's lock is taken only once the process has a second thread.
int isoc23_vfscanf(FILE * stream, const char * format, va_list args) {
    file_source source{stream};
    bool lock = !__libc_single_threaded;
    if (lock) flockfile(stream);
    int count = scan(source, format, args);
    if (lock) funlockfile(stream);
    return count;
}

int isoc23_vsscanf(const char * text, size_t & consumed, const char * format, va_list args) {
    text_source source{reinterpret_cast<const unsigned char *>(text)};
    int count = scan(source, format, args);
    consumed = (size_t)(source.next - reinterpret_cast<const unsigned char *>(text));
    return count;
}

bool in_scan_set(const char * members, size_t length, int c) {
    auto first = reinterpret_cast<const unsigned char *>(members);
    return c >= 0 && c <= UCHAR_MAX && scan_set(first, first + length).member[c];
}

int isoc23_vsscanf(const char * text, const char * format, va_list args) {
    size_t consumed;
    return isoc23_vsscanf(text, consumed, format, args);
}

} // namespace qel
