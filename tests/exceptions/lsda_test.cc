// The readers of the exception tables, on byte strings whose values are known.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <vector>
#include "lsda.hh"

using namespace qel::lsda;

TEST(Lsda, Leb128) {
    struct {
        std::vector<uint8_t> bytes;
        uint64_t uvalue;
        int64_t svalue;
    } rows[] = {
        {{0x00}, 0, 0},
        {{0x02}, 2, 2},
        {{0x7f}, 127, -1},
        {{0x80, 0x01}, 128, 128},
        {{0xe5, 0x8e, 0x26}, 624485, 624485},
        {{0xc0, 0xbb, 0x78}, 1973696, -123456},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, UINT64_MAX, -1},
    };
    for (auto & r : rows) {
        _uleb128_t u;
        _sleb128_t s;
        EXPECT_EQ(read_uleb128(r.bytes.data(), &u), r.bytes.data() + r.bytes.size());
        EXPECT_EQ(u, r.uvalue) << "unsigned, first byte " << int(r.bytes[0]);
        EXPECT_EQ(read_sleb128(r.bytes.data(), &s), r.bytes.data() + r.bytes.size());
        EXPECT_EQ(s, r.svalue) << "signed, first byte " << int(r.bytes[0]);
    }
}

TEST(Lsda, EncodedValues) {
    struct {
        uint8_t encoding;
        std::vector<uint8_t> bytes;
        uint64_t value;
    } rows[] = {
        {DW_EH_PE_udata2, {0x34, 0x12}, 0x1234},
        {DW_EH_PE_udata4, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {DW_EH_PE_udata8, {1, 0, 0, 0, 0, 0, 0, 0x80}, 0x8000000000000001},
        {DW_EH_PE_sdata2, {0xfe, 0xff}, (uint64_t)-2},
        {DW_EH_PE_sdata4, {0xfc, 0xff, 0xff, 0xff}, (uint64_t)-4},
        {DW_EH_PE_sdata8, {0xf8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, (uint64_t)-8},
        {DW_EH_PE_uleb128, {0x80, 0x01}, 128},
        {DW_EH_PE_sleb128, {0x7f}, (uint64_t)-1},
        {DW_EH_PE_absptr, {8, 7, 6, 5, 4, 3, 2, 1}, 0x0102030405060708},
    };
    for (auto & r : rows) {
        _Unwind_Ptr v;
        const uint8_t * end = read_encoded_value_with_base(r.encoding, 0, r.bytes.data(), &v);
        EXPECT_EQ(v, r.value) << "encoding " << int(r.encoding);
        EXPECT_EQ(end, r.bytes.data() + r.bytes.size()) << "encoding " << int(r.encoding);
        if ((r.encoding & 0x07) != DW_EH_PE_uleb128) {
            EXPECT_EQ(size_of_encoded_value(r.encoding), r.bytes.size());
        }
    }
    // A base is added to a value that is not zero; pc-relative values count from their own
    // position, and the indirect bit loads the word at the result.
    uint8_t two[] = {0x10, 0x00};
    _Unwind_Ptr v;
    read_encoded_value_with_base(DW_EH_PE_udata2 | DW_EH_PE_datarel, 1000, two, &v);
    EXPECT_EQ(v, 1016u);
    read_encoded_value_with_base(DW_EH_PE_sdata2 | DW_EH_PE_pcrel, 1000, two, &v);
    EXPECT_EQ(v, (_Unwind_Ptr)two + 16);
    uint8_t zero[] = {0x00, 0x00};
    read_encoded_value_with_base(DW_EH_PE_udata2 | DW_EH_PE_datarel, 1000, zero, &v);
    EXPECT_EQ(v, 0u);
    struct {
        uint8_t rel[8];          // the encoded value, then the word it points at, near by
        _Unwind_Ptr target = 0xabcdef;
    } table;
    uint8_t * rel = table.rel;
    _Unwind_Ptr & target = table.target;
    int32_t offset;
    offset = (int32_t)((intptr_t)&target - (intptr_t)rel);
    memcpy(rel, &offset, 4);
    read_encoded_value_with_base(DW_EH_PE_sdata4 | DW_EH_PE_pcrel | DW_EH_PE_indirect, 0, rel, &v);
    EXPECT_EQ(v, 0xabcdefu);
    // Aligned: the word at the next multiple of the pointer size.
    alignas(8) uint8_t aligned[24] = {};
    _Unwind_Ptr word = 0x5566;
    memcpy(aligned + 8, &word, sizeof word);
    EXPECT_EQ(read_encoded_value_with_base(DW_EH_PE_aligned, 0, aligned + 1, &v), aligned + 16);
    EXPECT_EQ(v, 0x5566u);
}

TEST(Lsda, Header) {
    // The try frame's own table: nothing but the call-site table.
    const uint8_t own[] = {0xff, 0xff, 0x01, 0x04, 0x10, 0x10, 0x20, 0x01};
    lsda_header_info info;
    const uint8_t * p = parse_lsda_header(nullptr, own, &info);
    EXPECT_EQ(p, own + 4);
    EXPECT_EQ(info.action_table, own + 8);
    EXPECT_EQ(info.LPStart, 0u);
    EXPECT_EQ(info.TType, nullptr);
    EXPECT_EQ(info.call_site_encoding, 0x01);
    // A table with its landing-pad base and a type table 3 bytes past the offset.
    const uint8_t full[] = {DW_EH_PE_udata4, 0x00, 0x20, 0x00, 0x00, DW_EH_PE_udata4, 0x03, 0x01, 0x02, 0xaa, 0xbb};
    p = parse_lsda_header(nullptr, full, &info);
    EXPECT_EQ(info.LPStart, 0x2000u);
    EXPECT_EQ(info.ttype_encoding, DW_EH_PE_udata4);
    EXPECT_EQ(info.TType, full + 7 + 3);
    EXPECT_EQ(p, full + 9);
    EXPECT_EQ(info.action_table, full + 11);
}

TEST(LsdaDeathTest, UnknownEncodingsAbort) {
    const uint8_t bytes[8] = {};
    _Unwind_Ptr v;
    // value formats 5 to 8 and 13 to 15 and applications 0x60 and 0x70 are not defined
    EXPECT_DEATH(read_encoded_value_with_base(0x05, 0, bytes, &v), "Qelvora Runtime error");
    EXPECT_DEATH(read_encoded_value_with_base(0x0f, 0, bytes, &v), "Qelvora Runtime error");
    EXPECT_DEATH(base_of_encoded_value(0x60, nullptr), "Qelvora Runtime error");
    EXPECT_DEATH(size_of_encoded_value(DW_EH_PE_sleb128), "Qelvora Runtime error");
}
