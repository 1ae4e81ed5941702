// The output operators of the basic types and the output manipulators, once for every stream
// type: each receives its stream type's basic table and changes the stream only through it.
#include "iostream.hh"
#include "assert.hh"
#include "bits/direct_output.hh"
#include "bits/prepared_text.hh"
#include <langinfo.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <charconv>

namespace qel {
namespace {

using table = const basic_ostream_data *;

// Separator classes of a text's first and last byte.
enum : unsigned char { Open = 1, Close = 2, OpenClose = 3 };

struct class_mask {
    unsigned char of[256];
};
constexpr void mark(class_mask & m, const char * chars, unsigned char cl) {
    for (; *chars; chars += 1) m.of[(unsigned char)*chars] = cl;
}
constexpr class_mask make_mask() {
    class_mask m{};
    mark(m, "$(=[{\xA1\xA3\xA5\xAB\xBF", Open);           // no separator after a text ending so
    mark(m, "!%),.;?]}\xA2\xBB", Close);                   // none before a text starting so
    mark(m, "\t\n\v\f\r \"':`", OpenClose);               // neither
    return m;
}
constexpr class_mask mask = make_mask();
inline unsigned char class_of(char c) { return mask.of[(unsigned char)c]; }

using detail::separate;

// The slots the rules below use, through the stream's table; direct::file_slots are the same for
// an ofstream behind one of its own tables.  Each rule is written once, over either.
struct table_slots {
    table t;
    void * os;
    bool sepPrt() const { return t->sepPrt$(os); }
    const char * sepGetCur() const { return t->sepGetCur$(os); }
    void sepReset() const { t->sepReset$(os); }
    void sep() const { t->sep(os); }
    void nosep() const { t->nosep(os); }
    void setNL() const { t->setNL$(os, true); }
    void text(const char * s, size_t) const { t->fmt(os, "%s", s); }
    void character(char c) const { t->fmt(os, "%c", c); }
};
template <class F> void with_slots(table t, void * os, F rule) {
    if (ofstream * file = direct::file_stream(t, os)) rule(direct::file_slots{*file});
    else rule(table_slots{t, os});
}

// A non-empty text: the separator unless the text starts with a closing or blank-like mark, and
// after it a separator is due (the default) unless the text ends with an opening or blank-like mark.
template <class Slots> void text_rule(Slots o, const char * s) {
    size_t len = strlen(s);
    if (o.sepPrt()) {
        unsigned char first = class_of(s[0]);
        if (first != Close && first != OpenClose) {
            const char * sep = o.sepGetCur();
            o.text(sep, strlen(sep));
        }
    }
    char last = s[len - 1];     // read before the write, which may reuse the text's storage
    o.sepReset();
    o.text(s, len);
    // After the write the due flag is the default: a separator follows unless the text opens.
    unsigned char cl = class_of(last);
    if (o.sepPrt() && cl != Open && cl != OpenClose) o.sep();
    else o.nosep();
    if (last == '\n') o.setNL();
}

void put_text(table t, void * os, const char * s) {
    if (s == nullptr) {
        t->fmt(os, "%s", "0p");
        return;
    }
    if (*s == '\0') {           // prints nothing, and nothing is due after it
        t->nosep(os);
        return;
    }
    with_slots(t, os, [s](auto o) { text_rule(o, s); });
}

void put_char(table t, void * os, char c) {
    with_slots(t, os, [c](auto o) {
        o.character(c);
        if (c == '\n') o.setNL();
        o.nosep();
    });
}

// Decimal digits in 19-digit chunks, the top one without leading zeros.
void base10_128(table t, void * os, unsigned __int128 v) {
    constexpr unsigned __int128 chunk = 10000000000000000000ULL;
    if (v > chunk) {
        base10_128(t, os, v / chunk);
        t->fmt(os, "%.19lu", (unsigned long)(v % chunk));
    } else {
        t->fmt(os, "%lu", (unsigned long)v);
    }
}

// The conversions of the floating rule: "%'g" for float (as a double), "%'.15lg" for double,
// "%'.33Lg" for long double, with a '+' for the imaginary part of a complex value.
template <class F> constexpr int precision = std::same_as<F, float> ? 6 : std::same_as<F, double> ? 15 : 33;

// Whether the locale's numbers are the C locale's: decimal point '.', no digit grouping.
inline bool c_numbers() {
    const char * radix = nl_langinfo(RADIXCHAR);
    return radix[0] == '.' && radix[1] == '\0' && *nl_langinfo(THOUSEP) == '\0';
}

template <class F> int format_floating(char * buf, size_t size, F v, bool sign, bool c_locale) {
    // std::to_chars gives exactly the text of printf's %.*g in the C locale, many times faster;
    // libc formats long double (whose texts could differ), infinities, NaN and other locales.
    if constexpr (!std::same_as<F, long double>) {
        if (isfinite(v) && c_locale) {
            char * p = buf;
            if (sign && !signbit(v)) *p++ = '+';
            std::to_chars_result r = std::to_chars(p, buf + size - 1, (double)v, std::chars_format::general, precision<F>);
            if (r.ec == std::errc()) {
                *r.ptr = '\0';
                return (int)(r.ptr - buf);
            }
        }
    }
    if constexpr (std::same_as<F, float>) return snprintf(buf, size, sign ? "%'+g" : "%'g", (double)v);
    else if constexpr (std::same_as<F, double>) return snprintf(buf, size, sign ? "%'+.*lg" : "%'.*lg", 15, v);
    else return snprintf(buf, size, sign ? "%'+.*Lg" : "%'.*Lg", 33, v);
}

template <class T> constexpr const char * int_format = nullptr;
template <> constexpr const char * int_format<signed char> = "%'hhd";   // a number, not a character
template <> constexpr const char * int_format<unsigned char> = "%'hhu";
template <> constexpr const char * int_format<short> = "%'hd";
template <> constexpr const char * int_format<unsigned short> = "%'hu";
template <> constexpr const char * int_format<int> = "%'d";
template <> constexpr const char * int_format<unsigned int> = "%'u";
template <> constexpr const char * int_format<long> = "%'ld";
template <> constexpr const char * int_format<unsigned long> = "%'lu";
template <> constexpr const char * int_format<long long> = "%'lld";
template <> constexpr const char * int_format<unsigned long long> = "%'llu";

// Room left before an item's text for the separator, so that an ofstream gets both in one write.
constexpr size_t separator_room = 16;

// A whole number gets a decimal point, written with the number: "3." for 3.0.  With separated,
// the separator when one is due comes first, as for every floating item.
template <class F> void put_floating(table t, void * os, F v, bool sign, bool separated) {
    char room[separator_room + 48];
    char * buf = room + separator_room;
    char * text = buf;
    bool c_locale = c_numbers();
    int len = format_floating(buf, 48 - 1, v, sign, c_locale);
    // A locale whose thousands separator takes several bytes can group the 33 digits of a long
    // double past the buffer: the whole text is formatted again, still on the stack.
    if (len >= 48 - 1) {
        text = (char *)__builtin_alloca((size_t)len + 2);
        format_floating(text, (size_t)len + 1, v, sign, c_locale);
    }
    // A program that changed the locale may get a decimal point other than '.': a text that has
    // it is no whole number either.
    if (len >= 0 && isfinite(v) && strpbrk(text, ".eEpP") == nullptr
        && (c_locale || strstr(text, nl_langinfo(RADIXCHAR)) == nullptr)) {
        text[len] = '.';
        text[len + 1] = '\0';
        len += 1;
    }
    if (ofstream * file = direct::file_stream(t, os); file != nullptr && len >= 0) {
        if (separated) direct::put_separated(*file, text, (size_t)len, text == buf ? separator_room : 0);
        else direct::append(*file, text, (size_t)len);
        return;
    }
    if (separated) separate(t, os);
    t->fmt(os, "%s", text);
}

// The integers up to 64 bits: their decimal digits straight into an ofstream while the locale
// groups no digits; through the table with their own format otherwise.
template <class T> void put_integer(table t, void * os, T v) {
    if (ofstream * file = direct::file_stream(t, os); file != nullptr && *nl_langinfo(THOUSEP) == '\0') {
        char digits[separator_room + 24];
        char * end = digits + sizeof digits - 1;
        *end = '\0';
        bool negative = false;
        if constexpr (std::is_signed_v<T>) negative = v < 0;
        unsigned long long magnitude = negative ? 0ULL - (unsigned long long)v : (unsigned long long)v;
        char * text = prepared::decimal(end, magnitude, negative);
        direct::put_separated(*file, text, (size_t)(end - text), (size_t)(text - digits));
        return;
    }
    separate(t, os);
    t->fmt(os, int_format<T>, v);
}

template <class T> void put(table t, void * os, T v) {
    if constexpr (std::same_as<T, const char *>) {
        put_text(t, os, v);
    } else if constexpr (std::same_as<T, char>) {
        put_char(t, os, v);
    } else if constexpr (listed<T, integer_types>) {
        static_assert(int_format<T> != nullptr, "every listed type has an output rule");
        put_integer(t, os, v);
    } else if constexpr (listed<T, floating_types>) {
        put_floating(t, os, v, false, true);
    } else if constexpr (std::same_as<T, bool>) {
        if (ofstream * file = direct::file_stream(t, os)) {
            char text[separator_room + 6];
            memcpy(text + separator_room, v ? "true" : "false", v ? 5 : 6);
            direct::put_separated(*file, text + separator_room, v ? 4 : 5, separator_room);
            return;
        }
        separate(t, os);
        t->fmt(os, "%s", v ? "true" : "false");
    } else {
        separate(t, os);
        if constexpr (std::same_as<T, const void *>) {
            t->fmt(os, "%p", v);
        } else if constexpr (std::same_as<T, unsigned __int128>) {
            base10_128(t, os, v);
        } else if constexpr (std::same_as<T, __int128>) {
            unsigned __int128 magnitude = (unsigned __int128)v;
            if (v < 0) {
                t->fmt(os, "-");
                magnitude = -magnitude;        // unsigned: the smallest value keeps its magnitude
            }
            base10_128(t, os, magnitude);
        } else {
            static_assert(listed<T, complex_types>, "every listed type has an output rule");
            put_floating(t, os, (complex_part_t<T>)__real__ v, false, false);
            put_floating(t, os, (complex_part_t<T>)__imag__ v, true, false);
            t->fmt(os, "i");
        }
    }
}

// The input exceptions' type ids and tables are the library's from the start, before any of its
// operations raises them, so that every module names the library's one copy.
[[gnu::used]] const void * const input_exception_tables[] = {&end_of_file_vt, &missing_data_vt,
                                                             &cstring_length_vt, &data_range_vt};

} // namespace

#define QEL_OSTREAM_DEFINE_ITEM(T) \
    void * _operator_bitor(const basic_ostream_data * t, void * os, T value) { \
        put<T>(t, os, value); \
        return os; \
    } \
    void _operator_bitor_stmt(const basic_ostream_data * t, void * os, T value) { \
        put<T>(t, os, value); \
        t->ends(os); \
    }
QEL_OSTREAM_ITEMS(QEL_OSTREAM_DEFINE_ITEM)
#undef QEL_OSTREAM_DEFINE_ITEM

// ---- manipulators

void * _operator_bitor(const basic_ostream_data * t, void * os, table_manipulator manip) { return manip(t, os); }

void _operator_bitor_stmt(const basic_ostream_data * t, void * os, table_manipulator manip) {
    manipulator_end$(t, manip(t, os));
}

void * nl(const basic_ostream_data * t, void * os) {
    put_char(t, os, '\n');
    t->setPrt$(os, false);              // nothing pending: the statement end adds no newline
    t->setNL$(os, true);
    t->nosep(os);
    return os;
}

void * nonl(const basic_ostream_data * t, void * os) {
    t->setPrt$(os, false);
    return os;
}

#define QEL_OSTREAM_DEFINE_MANIPULATOR(M) \
    void * M(const basic_ostream_data * t, void * os) { \
        t->M(os); \
        return os; \
    }
QEL_OSTREAM_SLOT_MANIPULATORS(QEL_OSTREAM_DEFINE_MANIPULATOR)
#undef QEL_OSTREAM_DEFINE_MANIPULATOR

void * sepVal(const basic_ostream_data * t, void * os) {
    put_text(t, os, t->sepGet(os));
    return os;
}

void * sepTupleVal(const basic_ostream_data * t, void * os) {
    put_text(t, os, t->sepGetTuple(os));
    return os;
}

// ---- input

namespace {

using input_table = const basic_istream_data *;

// A short count: missing_data while the input goes on, end_of_file at its end (asked again after a
// resumed missing_data).
void check_count(input_table t, void * is, int args, int wanted) {
    if (args != wanted && !t->eof(is)) detail::raise_resumption<missing_data>();
    if (args != wanted && t->eof(is)) detail::raise_resumption<end_of_file>();
}

template <class T> void read_number(input_table t, void * is, T & value) {
    if constexpr (listed<T, complex_types>) {
        complex_part_t<T> re, im;
        int args = t->fmt(is, detail::scan_format<T>(), &re, &im);
        check_count(t, is, args, 2);
        // A part the text did not supply leaves the variable as it was.
        if (args == 2) value = detail::complex_from<T>(re, im);
    } else {
        check_count(t, is, t->fmt(is, detail::scan_format<T>(), &value), 1);
    }
}

// false or true, exactly and case-sensitively; the letters of a partly matched word are consumed.
void read_bool(input_table t, void * is, bool & value) {
    int position = -1;
    t->fmt(is, " ");
    t->fmt(is, "false%n", &position);
    if (position == 5) {
        value = false;
        return;
    }
    if (t->eof(is)) detail::raise_resumption<end_of_file>();
    t->fmt(is, " ");
    t->fmt(is, "true%n", &position);
    if (position != 4) {
        detail::raise_resumption<missing_data>();
        return;
    }
    value = true;
}

// The next character, white space included; a newline only when newlines are data.
void read_char(input_table t, void * is, char & value) {
    for (;;) {
        char c;
        int args = t->fmt(is, "%c", &c);
        if (t->eof(is)) {
            detail::raise_resumption<end_of_file>();
            return;
        }
        qel_assert(args == 1);
        if (c != '\n' || t->getANL$(is)) {
            value = c;
            return;
        }
    }
}

// A run of minus signs (consumed whole, one stored) and up to 39 decimal digits, further digits
// consumed and dropped; wrapping arithmetic.  Raises nothing: no number leaves the value.
void read_int128(input_table t, void * is, unsigned __int128 & value) {
    char minus[2];
    bool negative = t->fmt(is, " %1[-]%*[-]", minus) == 1;
    char digits[40];
    if (t->fmt(is, "%39[0-9]%*[0-9]", digits) != 1) return;
    unsigned __int128 v = 0;
    for (const char * d = digits; *d != '\0'; d += 1) v = v * 10 + (unsigned)(*d - '0');
    value = negative ? -v : v;
}

template <class T> void read(input_table t, void * is, T & value) {
    if constexpr (std::same_as<T, bool>) read_bool(t, is, value);
    else if constexpr (std::same_as<T, char>) read_char(t, is, value);
    else if constexpr (std::same_as<T, unsigned __int128>) read_int128(t, is, value);
    else if constexpr (std::same_as<T, __int128>) read_int128(t, is, reinterpret_cast<unsigned __int128 &>(value));
    else read_number(t, is, value);
}

} // namespace

#define QEL_ISTREAM_DEFINE_ITEM(T) \
    void * _operator_bitor(const basic_istream_data * t, void * is, T & value) { \
        read<T>(t, is, value); \
        return is; \
    }
QEL_ISTREAM_ITEMS(QEL_ISTREAM_DEFINE_ITEM)
#undef QEL_ISTREAM_DEFINE_ITEM

// The text is the scan format, with each '%' (or "%%") turned into a scan set of the percent
// sign alone, which matches exactly one at the current position: a "%%" of the format would skip
// white space first, and a lone '%' would start a conversion.  %n follows; a long text is matched
// in pieces, never splitting a percent sign's set.
void * _operator_bitor(const basic_istream_data * t, void * is, const char * text) {
    static constexpr char percent[] = "%*1[%]";
    char format[256];
    do {
        size_t n = 0;
        while (*text != '\0' && n < sizeof format - sizeof percent - sizeof "%n") {
            if (*text == '%') {
                memcpy(format + n, percent, sizeof percent - 1);
                n += sizeof percent - 1;
                text += text[1] == '%' ? 2 : 1;
            } else {
                format[n++] = *text++;
            }
        }
        memcpy(format + n, "%n", 3);
        int position = -1;
        t->fmt(is, format, &position);
        if (position == -1) {
            if (!t->eof(is)) detail::raise_resumption<missing_data>();
            if (t->eof(is)) detail::raise_resumption<end_of_file>();
            return is;
        }
    } while (*text != '\0');
    return is;
}

void * _operator_bitor(const basic_istream_data * t, void * is, table_input_manipulator manip) { return manip(t, is); }
void _operator_bitor_stmt(const basic_istream_data * t, void * is, table_input_manipulator manip) { manip(t, is); }

void * nl(const basic_istream_data * t, void * is) {
    t->fmt(is, "%*[^\n]");
    if (!t->eof(is)) t->fmt(is, "%*c");
    return is;
}

void * nlOn(const basic_istream_data * t, void * is) {
    t->nlOn(is);
    return is;
}

void * nlOff(const basic_istream_data * t, void * is) {
    t->nlOff(is);
    return is;
}

} // namespace qel
