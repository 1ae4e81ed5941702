// The sign validators over basic types and over a type with the language's operators, the
// growth of KVPairs, and the copies of the configuration exceptions.
#include <gtest/gtest.h>
#include <string.h>
#include <new>
#include "qel.hh"

namespace {
using namespace qel;

// A number with the language's operators only, which counts the objects alive.
int alive = 0;
struct Num {
    int v;
    Num() : v(7) { alive += 1; }
    explicit Num(int v) : v(v) { alive += 1; }
    explicit Num(literal_zero_t) : v(0) { alive += 1; }
    Num(const Num & o) : v(o.v) { alive += 1; }
    Num & operator=(const Num &) = default;
    ~Num() { alive -= 1; }
};
int _operator_greaterequal(Num a, Num b) { return a.v >= b.v ? 2 : 0; }   // any non-zero int is true
int _operator_greater(Num a, Num b) { return a.v > b.v; }
int _operator_lessequal(Num a, Num b) { return a.v <= b.v ? -1 : 0; }
int _operator_less(Num a, Num b) { return a.v < b.v; }

template <typename T> void expect_signs(T neg, T zero, T pos) {
    // rows: value; columns: nonnegative, positive, nonpositive, negative
    struct Row {
        T value;
        bool expected[4];
    } rows[] = {{neg, {false, false, true, true}}, {zero, {true, false, true, false}}, {pos, {true, true, false, false}}};
    for (Row & r : rows) {
        bool got[4] = {is_nonnegative(r.value), is_positive(r.value), is_nonpositive(r.value), is_negative(r.value)};
        for (int i = 0; i < 4; i += 1) EXPECT_EQ(got[i], r.expected[i]) << "column " << i;
    }
}

TEST(Validators, Signs) {
    expect_signs<int>(-1, 0, 1);
    expect_signs<double>(-0.5, -0.0, 1e-300);
    int before = alive;
    expect_signs(Num(-3), Num(literal_zero_t{}), Num(4));
    EXPECT_EQ(alive, before);               // every copy and every zero destroyed
    EXPECT_TRUE(null_validator(nullptr));
}

// A validator fits the entry for the variable's type.
TEST(Validators, InEntries) {
    int port = 0;
    config_entry e{"port", port, is_positive};
    EXPECT_TRUE(e.parse("8080", e.variable));
    EXPECT_TRUE(e.validate(e.variable));
    EXPECT_TRUE(e.parse("0", e.variable));
    EXPECT_FALSE(e.validate(e.variable));
    config_entry plain{"port", port};
    EXPECT_EQ(plain.validate, &null_validator);
}

TEST(KVPairs, Growth) {
    struct Start {
        size_t capacity;           // SIZE_MAX: the constructor without one
        size_t expected[5];        // max_size after each of 5 pairs
    } starts[] = {{SIZE_MAX, {1, 2, 4, 4, 8}}, {0, {1, 2, 4, 4, 8}}, {3, {3, 3, 3, 6, 6}}};
    for (const Start & s : starts) {
        SCOPED_TRACE(s.capacity);
        KVPairs * list = s.capacity == SIZE_MAX ? new_<KVPairs>() : new_<KVPairs>(s.capacity);
        EXPECT_EQ(list->size, 0u);
        char key[] = "k0", value[] = "v0";
        for (int i = 0; i < 5; i += 1) {
            key[1] = value[1] = char('0' + i);
            add_kv_pair(*list, key, value);
            EXPECT_EQ(list->max_size, s.expected[i]);
        }
        key[1] = value[1] = 'x';             // the list holds copies
        for (int i = 0; i < 5; i += 1) {
            EXPECT_EQ(list->data[i].first[1], '0' + i);
            EXPECT_EQ(list->data[i].second[0], 'v');
        }
        _destructor(*list);
        EXPECT_EQ(list->size, 0u);
        EXPECT_EQ(list->max_size, 0u);
        EXPECT_EQ(list->data, nullptr);
        _constructor(*list);
        delete_(list);
    }
}

// The table's copy makes texts of its own; the original and the copy each free theirs once.
TEST(ConfigExceptions, Copies) {
    alignas(Parse_Failure) unsigned char storage[sizeof(Parse_Failure)];
    Parse_Failure * copy = reinterpret_cast<Parse_Failure *>(storage);
    {
        Parse_Failure original("key", "value");
        EXPECT_EQ(original.virtual_table->size, 24u);
        original.virtual_table->copy(copy, &original);
        EXPECT_NE(copy->failed_key, original.failed_key);
        EXPECT_NE(copy->failed_value, original.failed_value);
    }
    EXPECT_STREQ(copy->failed_key, "key");
    EXPECT_STREQ(copy->failed_value, "value");
    EXPECT_STREQ(copy->virtual_table->msg(copy), "Parse_Failure");
    copy->virtual_table->_destructor(copy);

    Missing_Config_Entries m(4), n(0);
    EXPECT_EQ(m.virtual_table->size, 16u);
    m.virtual_table->copy(&n, &m);
    EXPECT_EQ(n.num_missing, 4u);
    Validation_Failure v("k", "");
    EXPECT_STREQ(v.virtual_table->msg(&v), "Validation_Failure");
    EXPECT_EQ(__qeltid_Validation_Failure.parent, &__qeltid_exception_t);
}
} // namespace
