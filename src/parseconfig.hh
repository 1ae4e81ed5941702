// Configuration files: a file is read into a list of key/value texts (KVPairs), which
// parse_config then matches against the program's table of entries, converting each value into
// its variable (the parse callbacks of parseargs.hh fit) and checking it.  The three ways in
// which the file can fail the table are termination exceptions of their own.
//
//     int port;  const char * name;  bool debug;
//     qel::config_entry entries[] = {
//         {"port", port, qel::is_positive},                  // qel::parse for int, then a check
//         {"name", name, copy_text},                         // a callback of the program's own
//         {"debug", debug, qel::parse_yesno},
//     };
//     qel::parse_config("server.conf", entries, 3);        // the tabular reader by default
//
// The file format of the tabular reader: one record per line, a key word and a value word
// separated by white space (words of at most 63 and 255 characters; no quoting); the rest of
// the line after the value is ignored; a line whose first word begins with '#' is a comment.
#pragma once
#include <stddef.h>
#include <concepts>
#include <type_traits>
#include "bits/defs.hh"
#include "builtins.hh"
#include "common.hh"
#include "exception.hh"
#include "parseargs.hh"

namespace qel {

// ---- exceptions

// Some entries of the table had no record in the file.
QEL_EXCEPTION_C(Missing_Config_Entries, exception_t, "Missing_Config_Entries",
    unsigned int num_missing;
    QEL_API explicit Missing_Config_Entries(unsigned int num_missing);
)
QEL_API void _constructor(Missing_Config_Entries & self, unsigned int num_missing);

// A value text rejected by its entry's parse callback, resp. a parsed value rejected by its
// validate callback.  The object owns copies of the key and the value text; each copy of the
// object owns its own.
#define QEL_CONFIG_VALUE_FAILURES(X) X(Parse_Failure) X(Validation_Failure)
#define QEL_CONFIG_VALUE_FAILURE(name) \
    QEL_EXCEPTION_C(name, exception_t, #name, \
        char * failed_key; \
        char * failed_value; \
        QEL_API name(const char * failed_key, const char * failed_value); \
        QEL_API name(const name & that); \
        name & operator=(const name &) = delete; \
        QEL_API ~name(); \
    ) \
    QEL_API void _constructor(name & self, const char * failed_key, const char * failed_value); \
    QEL_API void _destructor(name & self);
QEL_CONFIG_VALUE_FAILURES(QEL_CONFIG_VALUE_FAILURE)
#undef QEL_CONFIG_VALUE_FAILURE

// The printers: one sentence about the failure on serr.  msg(e) is the table's name of the type;
// the printer is told apart by its result type, msg<void>(e).
template <typename R> R msg(Missing_Config_Entries * ex);
template <typename R> R msg(Parse_Failure * ex);
template <typename R> R msg(Validation_Failure * ex);
template <> QEL_API void msg<void>(Missing_Config_Entries * ex);
template <> QEL_API void msg<void>(Parse_Failure * ex);
template <> QEL_API void msg<void>(Validation_Failure * ex);

// ---- the list of key/value texts

struct KVPairs;
QEL_API void _constructor(KVPairs & self);
QEL_API void _constructor(KVPairs & self, size_t size);
// Frees every key and value and the array; the list is then empty, with no array.
QEL_API void _destructor(KVPairs & self);

struct KVPairs {
    size_t size;                  // pairs in use, in the order they were added
    size_t max_size;              // capacity of data
    tuple2<char *> * data;        // [key, value]: texts the list owns

    KVPairs() { _constructor(*this); }
    // Room for size pairs from the start.
    explicit KVPairs(size_t size) { _constructor(*this, size); }
    KVPairs(const KVPairs &) = delete;
    KVPairs & operator=(const KVPairs &) = delete;
    ~KVPairs() { _destructor(*this); }
};
// Appends copies of key and value, growing the array to 1, then twice its capacity.
QEL_API void add_kv_pair(KVPairs & kv_pairs, const char * key, const char * value);

// The tabular reader: the records of config_file in a new list (the caller releases it with
// delete_), num_entries being the first capacity.  The stream's exceptions leave it: open_failure
// (with its stream field null: the reader's stream is gone), cstring_length for a key or value
// too long for its word, close_failure.
QEL_API KVPairs * parse_tabular_config_format(const char * config_file, size_t num_entries);

// ---- entries and parse_config

// Checks the value now in the variable; false rejects it.
using validate_callback = bool (*)(void * variable);
template <typename T> using typed_validate_callback = bool (*)(T & variable);

template <typename T> inline validate_callback untyped_validator$(typed_validate_callback<T> validate) {
    return reinterpret_cast<validate_callback>(reinterpret_cast<void (*)()>(validate));
}

} // namespace qel
// Accepts every value.
extern "C" QEL_API bool null_validator(void * variable);
namespace qel {
using ::null_validator;

// The variable types an entry converts with qel::parse when it names no callback.  Not const
// char *: qel::parse keeps the pointer, and the file's texts are freed before parse_config
// returns, so such an entry names a callback that copies the text.
template <typename T>
concept has_parse$ = !std::is_same_v<T, const char *> && requires { static_cast<typed_parse_callback<T>>(&parse); };

// One entry: the key as it stands in the file (case matters), the variable, the callback that
// converts the value text into it (qel::parse for the variable's type when none is given) and
// the check of the converted value (null_validator when none is given).
struct config_entry {
    const char * key;
    void * variable;
    parse_callback parse;
    validate_callback validate;

    template <typename T>
    config_entry(const char * key, T & variable, typed_parse_callback<std::type_identity_t<T>> parse,
                 typed_validate_callback<std::type_identity_t<T>> validate)
        : key(key), variable(&variable), parse(untyped_callback$<T>(parse)), validate(untyped_validator$<T>(validate)) {}
    template <typename T>
    config_entry(const char * key, T & variable, typed_parse_callback<std::type_identity_t<T>> parse,
                 validate_callback validate = null_validator)
        : key(key), variable(&variable), parse(untyped_callback$<T>(parse)), validate(validate) {}
    template <has_parse$ T>
    config_entry(const char * key, T & variable, typed_validate_callback<std::type_identity_t<T>> validate)
        : config_entry(key, variable, qel::parse, validate) {}
    template <has_parse$ T>
    config_entry(const char * key, T & variable, validate_callback validate = null_validator)
        : config_entry(key, variable, qel::parse, validate) {}

    // The same without a callback for a variable qel::parse does not serve: one error that says
    // why, not the compiler's list of every constructor that does not fit.
    template <typename T>
        requires(!has_parse$<T>)
    config_entry(const char *, T &, typed_validate_callback<std::type_identity_t<T>>) { refuse$<T>(); }
    template <typename T>
        requires(!has_parse$<T>)
    config_entry(const char *, T &, validate_callback = null_validator) { refuse$<T>(); }

private:
    template <typename T> static constexpr void refuse$() {
        if constexpr (std::is_same_v<T, const char *>)
            static_assert(refused$<T>, "qel::config_entry: a const char * entry would point into the file's text, "
                                       "which parse_config frees before it returns: name a parse callback "
                                       "that copies the text");
        else
            static_assert(refused$<T>, "qel::config_entry: no ready-made parser reads a variable of this type; "
                                       "they read " QEL_PARSE_NUMBER_TYPES_TEXT$ "and bool "
                                       "(qel::parse_yesno, qel::parse_truefalse): name a parse callback, "
                                       "bool (const char *, T &)");
    }
};

// Reads config_file with parser into a list and matches its pairs, in file order, against the
// first entry of the same key; each match converts and checks the value (a later pair of the
// same key converts it again).  It stops once every entry has been found.  Raises Parse_Failure
// or Validation_Failure for the first rejected value, Missing_Config_Entries when entries were
// not found; the parser's exceptions pass through.  The list is released on every way out.
QEL_API void parse_config(const char * config_file, config_entry * entries, size_t num_entries,
                          KVPairs * (*parser)(const char * config_file, size_t num_entries) =
                              parse_tabular_config_format);

// ---- validators: the variable's sign, against T made from the literal 0

namespace detail {
template <typename T> T zero$() {
    if constexpr (std::constructible_from<T, literal_zero_t>) return T(literal_zero_t{});
    else return T(0);
}
} // namespace detail

template <typename T>
concept signed_comparable$ = value_lifecycle<T> && requires { detail::zero$<T>(); };

// Each compares a copy of the value with a copy of zero through the language's operator where the
// type has one, else C++'s.
#define QEL_SIGN_VALIDATORS(X) \
    X(is_nonnegative, _operator_greaterequal, >=) X(is_positive, _operator_greater, >) \
    X(is_nonpositive, _operator_lessequal, <=) X(is_negative, _operator_less, <)
#define QEL_SIGN_VALIDATOR(name, function, op) \
    template <signed_comparable$ T> bool name(T & value) { \
        T zero_val = detail::zero$<T>(); \
        T v(value); \
        T z(zero_val); \
        if constexpr (requires { function(v, z); }) return function(v, z) != 0; \
        else return (v op z) != 0; \
    }
QEL_SIGN_VALIDATORS(QEL_SIGN_VALIDATOR)
#undef QEL_SIGN_VALIDATOR
#undef QEL_SIGN_VALIDATORS

} // namespace qel
