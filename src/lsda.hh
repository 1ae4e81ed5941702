// Readers of the exception tables (language-specific data) that the compiler's unwind
// information points at, and of the DWARF pointer encodings they use.  Only the exception unit
// includes this.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unwind.h>

namespace qel::lsda {

// Decodes the tables in layers: read_leb128 and load pull raw numbers out of the bytes, and
// read_encoded_value_with_base turns them into addresses as an encoding byte directs. In that byte
// the low four bits give the storage format, bits 4 to 6 what the value is relative to, and the
// top bit an extra dereference; 0xFF as a whole means no value. parse_lsda_header runs these
// readers over the header. Each read_ function returns the position after what it consumed, so
// calls chain in the order of the table's layout.
enum : uint8_t {
    DW_EH_PE_absptr = 0x00,
    DW_EH_PE_uleb128 = 0x01,
    DW_EH_PE_udata2 = 0x02,
    DW_EH_PE_udata4 = 0x03,
    DW_EH_PE_udata8 = 0x04,
    DW_EH_PE_sleb128 = 0x09,
    DW_EH_PE_sdata2 = 0x0A,
    DW_EH_PE_sdata4 = 0x0B,
    DW_EH_PE_sdata8 = 0x0C,
    DW_EH_PE_pcrel = 0x10,
    DW_EH_PE_textrel = 0x20,
    DW_EH_PE_datarel = 0x30,
    DW_EH_PE_funcrel = 0x40,
    DW_EH_PE_aligned = 0x50,
    DW_EH_PE_indirect = 0x80,
    DW_EH_PE_omit = 0xFF,
};

struct lsda_header_info {
    _Unwind_Ptr Start;          // region start of the frame's function
    _Unwind_Ptr LPStart;        // base of the landing pads
    // Worked out once from ttype_encoding; 0 for the omitted, absolute, pc-relative and aligned
    // encodings.
    _Unwind_Ptr ttype_base;
    const uint8_t * TType;      // type table, null when omitted
    const uint8_t * action_table;   // end of the call-site table
    uint8_t ttype_encoding;
    uint8_t call_site_encoding;
};

// The bits of one LEB128 number (beyond 64 bits dropped); shift and the last byte say where it
// ended, which the signed form needs for its sign extension.
inline const uint8_t * read_leb128(const uint8_t * p, _uleb128_t & result, unsigned & shift, uint8_t & byte) {
    result = 0;
    shift = 0;
    do {
        byte = *p++;
        // Shifting by the full width is undefined, so later groups are skipped but still consumed.
        // Low groups come first: 0x81 0x01 gives 1 | 1 << 7 = 129.
        if (shift < 8 * sizeof result) result |= (_uleb128_t)(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    return p;
}

inline const uint8_t * read_uleb128(const uint8_t * p, _uleb128_t * val) {
    unsigned shift;
    uint8_t byte;
    return read_leb128(p, *val, shift, byte);
}

inline const uint8_t * read_sleb128(const uint8_t * p, _sleb128_t * val) {
    _uleb128_t result;
    unsigned shift;
    uint8_t byte;
    p = read_leb128(p, result, shift, byte);
    // Bit 6 of the last byte is the sign: 0x7F leaves 127 with shift 7, and or-ing in -128 makes
    // -1.
    if (shift < 8 * sizeof result && (byte & 0x40)) result |= -((_uleb128_t)1 << shift);
    *val = (_sleb128_t)result;
    return p;
}

// Fixed-size formats only: the mask drops the signed bit, so sdata4 (0x0B) counts as udata4, while
// both LEB128 forms abort.
inline unsigned size_of_encoded_value(uint8_t encoding) {
    if (encoding == DW_EH_PE_omit) return 0;
    switch (encoding & 0x07) {
    case DW_EH_PE_absptr: return sizeof(void *);
    case DW_EH_PE_udata2: return 2;
    case DW_EH_PE_udata4: return 4;
    case DW_EH_PE_udata8: return 8;
    }
    abort();
}

// The pc-relative base is 0 here because it differs per value; the reader adds the value's own
// address instead.
inline _Unwind_Ptr base_of_encoded_value(uint8_t encoding, _Unwind_Context * context) {
    if (encoding == DW_EH_PE_omit) return 0;
    switch (encoding & 0x70) {
    case DW_EH_PE_absptr:
    case DW_EH_PE_pcrel:
    case DW_EH_PE_aligned: return 0;
    case DW_EH_PE_textrel: return _Unwind_GetTextRelBase(context);
    case DW_EH_PE_datarel: return _Unwind_GetDataRelBase(context);
    case DW_EH_PE_funcrel: return _Unwind_GetRegionStart(context);
    }
    abort();
}

template <typename T>
inline T load(const uint8_t * p) {
    T v;
    memcpy(&v, p, sizeof v);    // the tables are packed: no alignment to rely on
    return v;
}

inline const uint8_t * read_encoded_value_with_base(uint8_t encoding, _Unwind_Ptr base, const uint8_t * p,
                                                    _Unwind_Ptr * val) {
    _Unwind_Internal_Ptr result;
    const uint8_t * start = p;
    // Compared as a whole byte, since its low bits equal absptr and the switch would read without
    // rounding up.
    if (encoding == DW_EH_PE_aligned) {
        // Rounds up to a pointer boundary: with 8-byte pointers 0x1001 becomes 0x1008, and 0x1008
        // stays.
        _Unwind_Internal_Ptr a = ((_Unwind_Internal_Ptr)p + sizeof(void *) - 1) & -(_Unwind_Internal_Ptr)sizeof(void *);
        result = load<_Unwind_Internal_Ptr>((const uint8_t *)a);
        p = (const uint8_t *)(a + sizeof(void *));
    } else {
        switch (encoding & 0x0f) {
        case DW_EH_PE_absptr: result = load<_Unwind_Internal_Ptr>(p); p += sizeof(void *); break;
        case DW_EH_PE_uleb128: {
            _uleb128_t v;
            p = read_uleb128(p, &v);
            result = (_Unwind_Internal_Ptr)v;
            break;
        }
        case DW_EH_PE_sleb128: {
            _sleb128_t v;
            p = read_sleb128(p, &v);
            result = (_Unwind_Internal_Ptr)v;
            break;
        }
        case DW_EH_PE_udata2: result = load<uint16_t>(p); p += 2; break;
        case DW_EH_PE_udata4: result = load<uint32_t>(p); p += 4; break;
        case DW_EH_PE_udata8: result = load<uint64_t>(p); p += 8; break;
        // Going through intptr_t sign-extends, so 0xFFFE becomes -2 and the wrapping addition
        // below moves backwards from the base.
        case DW_EH_PE_sdata2: result = (_Unwind_Internal_Ptr)(intptr_t)load<int16_t>(p); p += 2; break;
        case DW_EH_PE_sdata4: result = (_Unwind_Internal_Ptr)(intptr_t)load<int32_t>(p); p += 4; break;
        case DW_EH_PE_sdata8: result = (_Unwind_Internal_Ptr)load<int64_t>(p); p += 8; break;
        default: abort();
        }
        // A stored 0 means a null pointer and must stay 0, with neither base nor dereference
        // applied.
        if (result != 0) {
            result += ((encoding & 0x70) == DW_EH_PE_pcrel ? (_Unwind_Internal_Ptr)start : base);
            // Comes after the base is added: the sum is the address of the slot that holds the
            // pointer.
            if (encoding & DW_EH_PE_indirect) result = *(_Unwind_Internal_Ptr *)result;
        }
    }
    *val = result;
    return p;
}

inline const uint8_t * read_encoded_value(_Unwind_Context * context, uint8_t encoding, const uint8_t * p,
                                          _Unwind_Ptr * val) {
    return read_encoded_value_with_base(encoding, base_of_encoded_value(encoding, context), p, val);
}

// Fills info from the table's header; answers the position of the first call-site record.
inline const uint8_t * parse_lsda_header(_Unwind_Context * context, const uint8_t * p, lsda_header_info * info) {
    _uleb128_t tmp;
    info->Start = context ? _Unwind_GetRegionStart(context) : 0;
    uint8_t lpstart_encoding = *p++;
    if (lpstart_encoding != DW_EH_PE_omit) p = read_encoded_value(context, lpstart_encoding, p, &info->LPStart);
    else info->LPStart = info->Start;
    info->ttype_encoding = *p++;
    info->ttype_base = base_of_encoded_value(info->ttype_encoding, context);
    if (info->ttype_encoding != DW_EH_PE_omit) {
        p = read_uleb128(p, &tmp);
        // The offset counts from the byte after itself, so p must already be past it.
        info->TType = p + tmp;
    } else {
        info->TType = nullptr;
    }
    info->call_site_encoding = *p++;
    p = read_uleb128(p, &tmp);
    // The length just read spans the call-site records, which therefore occupy p up to
    // action_table.
    info->action_table = p + tmp;
    return p;
}

} // namespace qel::lsda
