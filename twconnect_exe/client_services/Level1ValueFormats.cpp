// Level1ValueFormats: the current version's value formats, the cached
// texts brought up to date, and the lines built from columns.
#include "twconnect_exe/client_services/Level1ValueFormats.h"

#include "twconnect_exe/client_services/Level1NumberTexts.h"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <memory>

namespace tw::level1_formats {

namespace {

// The value of a field of any of the record's field templates, read once
// per formatting.
enum class FieldKind : uint8_t { None, Double, U32, U8, Char, Text, Time };

struct sFieldValue {
    FieldKind kind = FieldKind::None;
    double d = 0;
    uint64_t u = 0;
    char c = 0;
    const std::string* s = nullptr;
    const CTWTimeSubsecond* t = nullptr;
};

template <template <typename> class Field>
bool ExtractFrom(const CBaseField* f, sFieldValue& v)
{
    if (auto* p = FieldAs<Field<double>>(f)) {
        v.kind = FieldKind::Double;
        v.d = p->GetValue();
        v.u = v.d >= 0 && v.d < 18446744073709551615.0 ? static_cast<uint64_t>(v.d) : 0;
    } else if (auto* p = FieldAs<Field<uint32_t>>(f)) {
        v.kind = FieldKind::U32;
        v.u = p->GetValue();
        v.d = static_cast<double>(v.u);
        v.c = static_cast<char>(v.u);
    } else if (auto* p = FieldAs<Field<uint8_t>>(f)) {
        v.kind = FieldKind::U8;
        v.u = p->GetValue();
        v.d = static_cast<double>(v.u);
        v.c = static_cast<char>(v.u);
    } else if (auto* p = FieldAs<Field<char>>(f)) {
        v.kind = FieldKind::Char;
        v.c = p->GetValue();
        v.u = static_cast<unsigned char>(v.c);
        v.d = static_cast<double>(v.u);
    } else if (auto* p = FieldAs<Field<std::string>>(f)) {
        v.kind = FieldKind::Text;
        v.s = &p->GetValue();
    } else if (auto* p = FieldAs<Field<CTWTimeSubsecond>>(f)) {
        v.kind = FieldKind::Time;
        v.t = &p->GetValue();
    } else {
        return false;
    }
    return true;
}

sFieldValue ValueOf(const CBaseField* f)
{
    sFieldValue v;
    if (f != nullptr && f->HasValue() && !ExtractFrom<TWField>(f, v)) {
        ExtractFrom<TWFieldNoUpdateMaps>(f, v);
    }
    return v;
}

// The kinds of a record's own fields, found once from a sample record, so
// that the common case (a field of the record part) needs no type checks.
struct KindTables {
    std::array<FieldKind, sSymbolMarketData::kFieldCount> market{};
    std::array<FieldKind, sSymbolFundamentalData::kFieldCount> fundamental{};
};

[[gnu::noinline]] KindTables MakeKinds();

// Called for every formatted value: only the first call makes the tables.
inline const KindTables& Kinds()
{
    static const KindTables tables = MakeKinds();
    return tables;
}

KindTables MakeKinds()
{
    KindTables t;
    const auto sample = std::make_unique<sSymbolData>();
    sFieldValue v;
    for (int id = 0; id < sSymbolMarketData::kFieldCount; ++id) {
        v.kind = FieldKind::None;
        if (const CBaseField* f = sample->MarketData.FieldById(id)) {
            ExtractFrom<TWField>(f, v);
        }
        t.market[static_cast<size_t>(id)] = v.kind;
    }
    for (int id = 0; id < sSymbolFundamentalData::kFieldCount; ++id) {
        v.kind = FieldKind::None;
        if (const CBaseField* f = sample->FundamentalData.FieldById(id)) {
            ExtractFrom<TWField>(f, v);
        }
        t.fundamental[static_cast<size_t>(id)] = v.kind;
    }
    return t;
}

template <typename T>
const T& Get(const CBaseField* f)
{
    return static_cast<const TWField<T>*>(f)->GetValue();
}

sFieldValue ValueOfKnown(FieldKind kind, const CBaseField* f)
{
    sFieldValue v;
    v.kind = kind;
    switch (kind) {
    case FieldKind::Double:
        v.d = Get<double>(f);
        v.u = v.d >= 0 && v.d < 18446744073709551615.0 ? static_cast<uint64_t>(v.d) : 0;
        break;
    case FieldKind::U32:
        v.u = Get<uint32_t>(f);
        v.d = static_cast<double>(v.u);
        v.c = static_cast<char>(v.u);
        break;
    case FieldKind::U8:
        v.u = Get<uint8_t>(f);
        v.d = static_cast<double>(v.u);
        v.c = static_cast<char>(v.u);
        break;
    case FieldKind::Char:
        v.c = Get<char>(f);
        v.u = static_cast<unsigned char>(v.c);
        v.d = static_cast<double>(v.u);
        break;
    case FieldKind::Text:
        v.s = &Get<std::string>(f);
        break;
    case FieldKind::Time:
        v.t = &Get<CTWTimeSubsecond>(f);
        break;
    case FieldKind::None:
        break;
    }
    return v;
}

// A field of the record part is read by its known kind; any other field by
// asking it.
template <class Part, size_t N>
sFieldValue PartValue(const CBaseField* f, const Part& part, const std::array<FieldKind, N>& kinds)
{
    static_assert(N == static_cast<size_t>(Part::kFieldCount));
    if (f == nullptr || !f->HasValue()) {
        return {};
    }
    const int id = f->GetId();
    if (id >= 0 && id < Part::kFieldCount && part.FieldById(id) == f) {
        return ValueOfKnown(kinds[static_cast<size_t>(id)], f);
    }
    return ValueOf(f);
}

sFieldValue MarketValue(const CBaseField* f, const sSymbolMarketData& part)
{
    return PartValue(f, part, Kinds().market);
}

sFieldValue FundamentalValue(const CBaseField* f, const sSymbolFundamentalData& part)
{
    return PartValue(f, part, Kinds().fundamental);
}

// set(format, {ids...}) gives each id of the list that format in table.
template <typename Format, size_t N>
auto IdSetter(std::array<Format, N>& table)
{
    return [&table](Format format, std::initializer_list<int> ids) {
        for (int id : ids) {
            table[static_cast<size_t>(id)] = format;
        }
    };
}

enum class MarketFormat : uint8_t {
    Empty, Char, Text, Price, U32, U8, Hex, Date, Time, Float, Float2, MarketOpen, MarketCap
};

const std::array<MarketFormat, FieldTextEntry::kMarketTexts>& MarketFormats()
{
    static const auto table = [] {
        std::array<MarketFormat, FieldTextEntry::kMarketTexts> t{};
        const auto set = IdSetter(t);
        set(MarketFormat::Char, {0, 1, 53, 66, 81});
        set(MarketFormat::Text, {2, 48, 70, 93, 102, 103});
        set(MarketFormat::Price, {3, 9, 15, 21, 27, 33, 39, 45, 55, 57, 58, 59, 60, 61, 71, 72, 73, 74, 79, 84, 85,
                                  86, 88, 89, 90, 94, 104, 105});
        set(MarketFormat::U32, {4, 8, 10, 14, 16, 20, 22, 26, 28, 32, 34, 40, 56, 62, 63, 67, 68, 69, 75, 76, 77, 78,
                                92, 95, 101});
        set(MarketFormat::U8, {7, 13, 19, 25, 31, 37, 38, 43, 44, 49, 50, 51, 52, 54});
        set(MarketFormat::Hex, {82});
        set(MarketFormat::Date, {6, 12, 18, 24, 30, 36, 42, 47});
        set(MarketFormat::Time, {5, 11, 17, 23, 29, 35, 41});
        set(MarketFormat::Float, {83, 87, 96});
        set(MarketFormat::Float2, {100});
        set(MarketFormat::MarketOpen, {65});
        set(MarketFormat::MarketCap, {91});
        return t;
    }();
    return table;
}

enum class FundamentalFormat : uint8_t {
    Empty, Char, Text, Hex, U8, U32, TwoDigits, PriceF5, PriceF50, Fixed1, Fixed2, Fixed3, Date, Time, YesNo
};

const std::array<FundamentalFormat, FieldTextEntry::kFundamentalTexts>& FundamentalFormats()
{
    static const auto table = [] {
        std::array<FundamentalFormat, FieldTextEntry::kFundamentalTexts> t{};
        const auto set = IdSetter(t);
        set(FundamentalFormat::Char, {0});
        set(FundamentalFormat::Text, {1, 21, 23, 24, 52, 58, 59, 60, 72, 73, 74, 75, 77});
        set(FundamentalFormat::Hex, {2});
        set(FundamentalFormat::U8, {3, 4, 5, 6, 27, 50, 57});
        set(FundamentalFormat::U32, {7, 16, 35, 53, 55});
        set(FundamentalFormat::TwoDigits, {18});
        set(FundamentalFormat::PriceF5, {8, 9, 10, 26, 36, 38, 40, 42, 51, 68});
        set(FundamentalFormat::PriceF50, {49});
        set(FundamentalFormat::Fixed1, {11, 31, 32, 34});
        set(FundamentalFormat::Fixed2, {14, 15, 17, 19, 28, 45, 47});
        set(FundamentalFormat::Fixed3, {25});
        set(FundamentalFormat::Date, {12, 13, 22, 33, 37, 39, 41, 43, 44, 46, 48, 76});
        set(FundamentalFormat::Time, {70, 71});
        set(FundamentalFormat::YesNo, {69});
        return t;
    }();
    return table;
}

// Brings the texts of fields (ids below N) up to date from the part: a
// field of the part itself may wait when onDemand (it is found again by its
// id and lives as long as the record) and is only marked stale; any other is
// formatted now.
template <size_t N, typename Part, typename Format>
void RefreshTexts(const CFieldSet& fields, const Part& part, std::array<std::string, N>& texts,
                  FieldTextEntry::sStaleTexts& stale, bool onDemand, Format format)
{
    if (onDemand && fields.IsOf(&part)) {
        // A set of the part's own fields (the line's changes): all wait.
        stale.setAll(fields.Bits(), N);
        return;
    }
    for (auto [id, field] : fields) {
        if (id < 0 || static_cast<size_t>(id) >= N) {
            continue;
        }
        const auto index = static_cast<size_t>(id);
        if (onDemand && field == part.FieldById(id)) {
            stale.set(index, true);
        } else {
            format(field, texts[index]);
            stale.set(index, false);
        }
    }
}

// Formats the stale texts among the ids of list from the part.
template <size_t N, typename Part, typename Format>
void FormatStale(const std::vector<uint16_t>& list, const Part& part, std::array<std::string, N>& texts,
                 FieldTextEntry::sStaleTexts& stale, Format format)
{
    if (!stale.any()) {
        return;
    }
    for (uint16_t id : list) {
        if (id < N && stale.test(id)) {
            format(part.FieldById(id), texts[id]);
            stale.set(id, false);
        }
    }
}

// Columns are mostly a few characters long: those are moved as one block of
// this many bytes instead of by length. A string's buffer holds at least 16
// bytes in the standard library used here (the characters, the terminator
// and the rest of its inline buffer, or a heap buffer of at least that
// capacity); PutColumn checks the capacity, so the block never writes past
// a smaller one.
constexpr size_t kColumnCopy = 16;

// Sets text to the n characters at s, where kColumnCopy bytes can be read
// from s. A short column's new text is written over the old one as one
// block, then the length is set: cut for a text as long or shorter, or for
// a longer one by appending its last characters (already in place), which
// needs none of the general assignment's checks. Both out-of-line calls
// are kept out of the inlined path.
[[gnu::noinline]] void AssignColumn(std::string& text, const char* s, size_t n)
{
    text.assign(s, n);
}

[[gnu::noinline]] void GrowColumn(std::string& text, const char* rest, size_t n)
{
    text.append(rest, n);
}

[[gnu::always_inline]] inline void PutColumn(std::string& text, const char* s, size_t n)
{
    const size_t old = text.size();
    if (n <= kColumnCopy && text.capacity() + 1 >= kColumnCopy) {
        char* const data = text.data();
        std::memcpy(data, s, kColumnCopy);
        if (n > old) {
            GrowColumn(text, s + old, n - old);
            return;
        }
        data[n] = '\0';
        if (n < old) {
            text.resize(n);
        }
        return;
    }
    AssignColumn(text, s, n);
}

// An empty column, readable as one block.
constexpr char kEmptyColumn[kColumnCopy] = ",";

// Sets text to the length characters of a value in buffer (which holds at
// least kColumnCopy bytes and room for the comma after the value) and the
// comma; an empty column for a length of 0.
[[gnu::always_inline]] inline void PutValueColumn(std::string& text, char* buffer, size_t length)
{
    if (length == 0) {
        PutColumn(text, kEmptyColumn, 1);
        return;
    }
    buffer[length] = ',';
    PutColumn(text, buffer, length + 1);
}

// The formats of a record's own market fields whose value kind is the one
// the format reads, which FormatMarketValue writes straight from the field;
// Other: through the general path (sFieldValue).
enum class OwnFormat : uint8_t { Other, Price, U32, U8, Time, Text };

[[gnu::noinline]] std::array<OwnFormat, sSymbolMarketData::kFieldCount> MakeOwnFormats();

// Called for every formatted value: only the first call makes the table.
inline const std::array<OwnFormat, sSymbolMarketData::kFieldCount>& OwnFormats()
{
    static const auto table = MakeOwnFormats();
    return table;
}

std::array<OwnFormat, sSymbolMarketData::kFieldCount> MakeOwnFormats()
{
    static_assert(static_cast<size_t>(sSymbolMarketData::kFieldCount) <= FieldTextEntry::kMarketTexts);
    // Each format written from the field, with the kind of value it reads.
    struct sOwn {
        MarketFormat format;
        FieldKind kind;
        OwnFormat own;
    };
    static constexpr sOwn kOwn[] = {
        {MarketFormat::Price, FieldKind::Double, OwnFormat::Price}, {MarketFormat::U32, FieldKind::U32, OwnFormat::U32},
        {MarketFormat::U8, FieldKind::U8, OwnFormat::U8},           {MarketFormat::Time, FieldKind::Time, OwnFormat::Time},
        {MarketFormat::Text, FieldKind::Text, OwnFormat::Text},
    };
    std::array<OwnFormat, sSymbolMarketData::kFieldCount> t{}; // Other
    for (size_t id = 0; id < t.size(); ++id) {
        for (const sOwn& own : kOwn) {
            if (MarketFormats()[id] == own.format && Kinds().market[id] == own.kind) {
                t[id] = own.own;
            }
        }
    }
    return t;
}

// HH:MM:SS.ffffff, the current format of a valid time: two digits for
// each of the first three and six for the microseconds.
constexpr size_t kTimeLength = 15;

void WriteTime(char* text, const CTWTimeSubsecond& time)
{
    // Two digits at a time from the pair table (every part is below 100 a
    // pair: the caller passes a valid time).
    const auto two = [text](size_t at, unsigned value) { std::memcpy(text + at, kDigitPairs + 2 * value, 2); };
    two(0, time.Hour);
    text[2] = ':';
    two(3, time.Minute);
    text[5] = ':';
    two(6, time.Second);
    text[8] = '.';
    const uint32_t micro = time.Microseconds;
    two(9, micro / 10000);
    two(11, micro / 100 % 100);
    two(13, micro % 100);
}

// A field known to be the part's own and holding a value, written straight
// from the field in its format (from OwnFormats) with the same writers as
// the general path, so the same texts; buffer holds at least 32 bytes.
// Times take the version's FormatTime, or the current format without a
// version. False, with text untouched, for a format of another kind.
[[gnu::always_inline]] inline bool PutOwnColumnOf(std::string& text, const CBaseField* field, OwnFormat format,
                                                  const sSymbolMarketData& part, char* buffer, size_t size,
                                                  const ILevel1Formats* timeFormat)
{
    switch (format) {
    case OwnFormat::Price:
        PutValueColumn(text, buffer,
                       PrintFixed(buffer, size, Get<double>(field),
                                  Digits(part.DecimalPrecision.HasValue()
                                             ? static_cast<unsigned char>(part.DecimalPrecision.GetValue())
                                             : 0u)));
        return true;
    case OwnFormat::U32:
        PutValueColumn(text, buffer, PrintUnsigned(buffer, size, Get<uint32_t>(field)));
        return true;
    case OwnFormat::U8:
        PutValueColumn(text, buffer, PrintUnsigned(buffer, size, Get<uint8_t>(field)));
        return true;
    case OwnFormat::Time: {
        const CTWTimeSubsecond& time = Get<CTWTimeSubsecond>(field);
        if (timeFormat == nullptr) {
            size_t length = 0;
            if (time.IsValid()) {
                WriteTime(buffer, time);
                length = kTimeLength;
            }
            PutValueColumn(text, buffer, length);
            return true;
        }
        const std::string formatted = timeFormat->FormatTime(time);
        if (formatted.size() + 2 > size) {
            text = formatted;
            text += ',';
            return true;
        }
        std::memcpy(buffer, formatted.data(), formatted.size());
        PutValueColumn(text, buffer, formatted.size());
        return true;
    }
    case OwnFormat::Text: {
        // A text too long for the buffer leaves the column empty.
        const std::string& value = Get<std::string>(field);
        const size_t length = value.size() + 2 <= size ? value.size() : 0;
        std::memcpy(buffer, value.data(), length);
        PutValueColumn(text, buffer, length);
        return true;
    }
    case OwnFormat::Other:
        break;
    }
    return false;
}

// The common case of a market text: a field of the part itself holding a
// value in a format of OwnFormats; false, with text untouched, for any
// other field.
[[gnu::always_inline]] inline bool PutOwnColumn(std::string& text, const CBaseField* field,
                                                const sSymbolMarketData& part, char* buffer, size_t size,
                                                const ILevel1Formats* timeFormat)
{
    if (field == nullptr || !field->HasValue() || size < 32) {
        return false;
    }
    const int id = field->GetId();
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(sSymbolMarketData::kFieldCount) ||
        part.FieldById(id) != field) {
        return false;
    }
    return PutOwnColumnOf(text, field, OwnFormats()[static_cast<size_t>(id)], part, buffer, size, timeFormat);
}


} // namespace

// ---------------------------------------------------------------------------
// Value formats

std::string FormatTime(const CTWTimeSubsecond& time)
{
    if (!time.IsValid()) {
        return {};
    }
    char text[kTimeLength];
    WriteTime(text, time);
    return std::string(text, sizeof text);
}

std::string FormatDate(const CTWDate& date)
{
    if (date.Century > 20 || date.Year > 99 || date.Month > 12 || date.Day > 31) {
        return {};
    }
    return fmt::format("{1:0{0}}{2:0{0}}-{3:0{0}}-{4:0{0}}", 2, date.Century, date.Year, date.Month, date.Day);
}

void FormatMarketValue(const ILevel1Formats& version, const CBaseField* field, std::string& text,
                       const sSymbolMarketData& part, char* buffer, size_t size)
{
    if (field == nullptr || !field->HasValue()) {
        PutColumn(text, kEmptyColumn, 1);
        return;
    }
    if (PutOwnColumn(text, field, part, buffer, size, &version)) {
        return;
    }
    const int id = field->GetId();
    size_t length = 0; // of the text in buffer; 0: an empty column
    const sFieldValue v = id >= 0 && static_cast<size_t>(id) < FieldTextEntry::kMarketTexts ? MarketValue(field, part)
                                                                                            : sFieldValue{};
    if (v.kind == FieldKind::None) {
        PutColumn(text, kEmptyColumn, 1);
        return;
    }
    switch (MarketFormats()[static_cast<size_t>(id)]) {
    case MarketFormat::Empty:
        break;
    case MarketFormat::Char:
        // A NUL character is an empty column, as the text ends there.
        length = v.c != '\0' ? Put(buffer, size, &v.c, 1) : 0;
        break;
    case MarketFormat::Text:
        if (v.s != nullptr && v.s->size() + 2 <= size) {
            text.assign(*v.s);
            text += ',';
            return;
        }
        break;
    case MarketFormat::Price:
        // The record's decimal precision (0 while it has none).
        length = PrintFixed(buffer, size, v.d,
                            Digits(part.DecimalPrecision.HasValue()
                                       ? static_cast<unsigned char>(part.DecimalPrecision.GetValue())
                                       : 0u));
        break;
    case MarketFormat::U32:
        length = PrintUnsigned(buffer, size, static_cast<uint32_t>(v.u));
        break;
    case MarketFormat::U8:
        length = PrintUnsigned(buffer, size, static_cast<uint8_t>(v.u));
        break;
    case MarketFormat::Hex:
        length = PrintUnsigned(buffer, size, static_cast<uint8_t>(v.u), 16);
        break;
    case MarketFormat::Date:
        length = PrintDate(buffer, size, v.u);
        break;
    case MarketFormat::Time:
        if (v.t != nullptr) {
            text = version.FormatTime(*v.t);
            text += ',';
            return;
        }
        break;
    case MarketFormat::Float:
        length = PrintFixed(buffer, size, v.d, 6);
        break;
    case MarketFormat::Float2:
        length = PrintFixed(buffer, size, v.d, 2);
        break;
    case MarketFormat::MarketOpen:
        if (v.c == 'C' || v.c == 'O') {
            length = Put(buffer, size, v.c == 'C' ? "0" : "1", 1);
        }
        break;
    case MarketFormat::MarketCap:
        length = (v.d >= 1 || v.d <= -1) ? PrintFixed(buffer, size, v.d, 0) : Put(buffer, size, "0", 1);
        break;
    }
    if (size >= kColumnCopy) {
        PutValueColumn(text, buffer, length);
        return;
    }
    if (length == 0) {
        PutColumn(text, kEmptyColumn, 1);
        return;
    }
    buffer[length] = ',';
    text.assign(buffer, length + 1);
}

void FormatFundamentalValue(const CBaseField* field, std::string& text, const sSymbolFundamentalData& part)
{
    const int id = field != nullptr && field->HasValue() ? field->GetId() : -1;
    const sFieldValue v = id >= 0 && static_cast<size_t>(id) < FieldTextEntry::kFundamentalTexts
                              ? FundamentalValue(field, part)
                              : sFieldValue{};
    if (v.kind == FieldKind::None) {
        PutColumn(text, kEmptyColumn, 1);
        return;
    }
    // The formats are those of printf named beside each, written by the
    // same writers as the market texts (a fundamental line formats most of
    // its fields at once).
    char buffer[kLineBufferSize];
    const size_t size = sizeof buffer;
    size_t length = 0; // of the text in buffer; 0: an empty column
    switch (FundamentalFormats()[static_cast<size_t>(id)]) {
    case FundamentalFormat::Empty:
        break;
    case FundamentalFormat::Char: // "%c"; a NUL character ends the text there
        length = v.c != '\0' ? Put(buffer, size, &v.c, 1) : 0;
        break;
    case FundamentalFormat::Text:
        if (v.s != nullptr) {
            text.assign(*v.s);
            text += ',';
            return;
        }
        break;
    case FundamentalFormat::Hex: // "%X"
        length = PrintUnsigned(buffer, size, static_cast<uint8_t>(v.u), 16);
        break;
    case FundamentalFormat::U8: // "%u"
        length = PrintUnsigned(buffer, size, static_cast<uint8_t>(v.u));
        break;
    case FundamentalFormat::U32: // "%lu"
        length = PrintUnsigned(buffer, size, static_cast<uint32_t>(v.u));
        break;
    case FundamentalFormat::TwoDigits: // "%02u"
        length = static_cast<size_t>(PutPadded(buffer, static_cast<unsigned>(v.u), 2) - buffer);
        break;
    case FundamentalFormat::PriceF5: // "%.*lf" with the precision of field 5
        length = PrintFixed(buffer, size, v.d, Digits(FundamentalValue(part.FieldById(5), part).u));
        break;
    case FundamentalFormat::PriceF50: // the same with the precision of field 50
        length = PrintFixed(buffer, size, v.d, Digits(FundamentalValue(part.FieldById(50), part).u));
        break;
    case FundamentalFormat::Fixed1: // "%.1lf"
        length = PrintFixed(buffer, size, v.d, 1);
        break;
    case FundamentalFormat::Fixed2: // "%.2lf"
        length = PrintFixed(buffer, size, v.d, 2);
        break;
    case FundamentalFormat::Fixed3: // "%.3lf"
        length = PrintFixed(buffer, size, v.d, 3);
        break;
    case FundamentalFormat::Date:
        length = PrintDate(buffer, size, v.u);
        break;
    case FundamentalFormat::Time: // "%02d:%02d:%02d"
        if (v.t != nullptr) {
            char* out = PutPadded(buffer, v.t->Hour, 2);
            *out++ = ':';
            out = PutPadded(out, v.t->Minute, 2);
            *out++ = ':';
            out = PutPadded(out, v.t->Second, 2);
            length = static_cast<size_t>(out - buffer);
        }
        break;
    case FundamentalFormat::YesNo:
        if (v.c == 'N' || v.c == 'Y') {
            length = Put(buffer, size, v.c == 'N' ? "0" : "1", 1);
        }
        break;
    }
    PutValueColumn(text, buffer, length);
}

// ---------------------------------------------------------------------------
// Cached texts

void RefreshMarketTexts(ILevel1Formats& version, FieldTextEntry& entry, const sSymbolMarketData& part,
                        const CFieldSet& fields, bool onDemand)
{
    char buffer[kMarketBufferSize];
    RefreshTexts(fields, part, entry.MarketTexts, entry.StaleMarket, onDemand,
                 [&](const CBaseField* field, std::string& text) {
                     version.FormatMarketValue(field, text, part, buffer, sizeof buffer);
                 });
}

void RefreshFundamentalTexts(ILevel1Formats& version, FieldTextEntry& entry, const sSymbolFundamentalData& part,
                             const CFieldSet& fields, bool onDemand)
{
    RefreshTexts(fields, part, entry.FundamentalTexts, entry.StaleFundamental, onDemand,
                 [&](const CBaseField* field, std::string& text) { version.FormatFundamentalValue(field, text, part); });
}

void FormatStaleMarketTexts(ILevel1Formats& version, bool currentFormats, FieldTextEntry& entry,
                            const sSymbolMarketData& part, const std::vector<uint16_t>& list,
                            const std::array<uint64_t, 2>* mask)
{
    char buffer[kMarketBufferSize];
    if (mask == nullptr) {
        FormatStale(list, part, entry.MarketTexts, entry.StaleMarket, [&](const CBaseField* field, std::string& text) {
            version.FormatMarketValue(field, text, part, buffer, sizeof buffer);
        });
        return;
    }
    // The stale texts of the list found from the bits (each is formatted
    // on its own, so their order does not matter). With the current formats
    // the common ones are written without the virtual formatting call.
    const auto& formats = OwnFormats();
    static_assert(sizeof buffer >= 32);
    static_assert(FieldTextEntry::kMarketTexts <= 128);
    for (size_t word = 0; word < mask->size(); ++word) {
        uint64_t bits = entry.StaleMarket.bits[word] & (*mask)[word];
        entry.StaleMarket.bits[word] &= ~bits;
        while (bits != 0) {
            const auto id = static_cast<size_t>(word * 64 + static_cast<size_t>(std::countr_zero(bits)));
            bits &= bits - 1;
            if (id < FieldTextEntry::kMarketTexts) {
                // The field of the id is the part's own: only whether it
                // holds a value and its format are left to see.
                const CBaseField* field = part.FieldById(static_cast<int>(id));
                std::string& text = entry.MarketTexts[id];
                if (!currentFormats) {
                    version.FormatMarketValue(field, text, part, buffer, sizeof buffer);
                } else if (field == nullptr || !field->HasValue() ||
                           !PutOwnColumnOf(text, field, formats[id], part, buffer, sizeof buffer, nullptr)) {
                    FormatMarketValue(version, field, text, part, buffer, sizeof buffer);
                }
            }
        }
    }
}

void FormatStaleFundamentalTexts(ILevel1Formats& version, FieldTextEntry& entry, const sSymbolFundamentalData& part,
                                 const std::vector<uint16_t>& list)
{
    FormatStale(list, part, entry.FundamentalTexts, entry.StaleFundamental,
                [&](const CBaseField* field, std::string& text) { version.FormatFundamentalValue(field, text, part); });
}

// ---------------------------------------------------------------------------
// Lines

// Appends to out the texts of the ids of list below count, then the line
// end. The columns are gathered on the stack (they are a few characters
// each) and go to out in one copy, or in pieces of the buffer's size for a
// longer line. A short column is moved as one block while the block fits
// before the room kept for the line end. allHaveText: every id of list is
// below count.
void AppendColumns(std::string& out, const std::string* texts, size_t count, const std::vector<uint16_t>& list,
                   bool allHaveText, std::string_view lineEnd)
{
    char line[kLineBufferSize];
    char* at = line;
    const char* const limit = line + sizeof line - lineEnd.size();
    const char* const blockLimit = limit - kColumnCopy;
    const uint16_t* id = list.data();
    const uint16_t* const ids = id + list.size();
    if (allHaveText && list.size() * kColumnCopy + lineEnd.size() <= sizeof line) {
        // The list's columns fit as blocks while each is short: no bounds to
        // check until a long column turns up.
        for (; id != ids; ++id) {
            const std::string& column = texts[*id];
            const size_t n = column.size();
            if (n > kColumnCopy) {
                break;
            }
            std::memcpy(at, column.data(), kColumnCopy);
            at += n;
        }
    }
    for (; id != ids; ++id) {
        if (*id >= count) {
            continue;
        }
        const std::string& column = texts[*id];
        const size_t n = column.size();
        if (n <= kColumnCopy && at <= blockLimit) {
            std::memcpy(at, column.data(), kColumnCopy);
            at += n;
            continue;
        }
        if (n > static_cast<size_t>(limit - at)) {
            out.append(line, static_cast<size_t>(at - line));
            at = line;
            if (n > static_cast<size_t>(limit - at)) {
                out.append(column);
                continue;
            }
        }
        std::memcpy(at, column.data(), n);
        at += n;
    }
    at = std::copy(lineEnd.begin(), lineEnd.end(), at);
    out.append(line, static_cast<size_t>(at - line));
}

std::string RegionalLine(const sSymbolData& record, uint8_t center, const sRegionalInformation& regional,
                         std::string_view lineEnd)
{
    const sSymbolMarketData& m = record.MarketData;
    const int precision = m.DecimalPrecision.HasValue()
                              ? Digits(static_cast<unsigned char>(m.DecimalPrecision.GetValue()))
                              : 0;
    std::string line = fmt::format("R,{},,", record.KeyData.Symbol);
    auto quote = [&line, precision](const sRegionalQuoteInformation& q) {
        line += q.Price.HasValue() ? fmt::format("{:.{}f},", q.Price.GetValue(), precision) : ",";
        line += q.Size.HasValue() ? fmt::format("{},", static_cast<int32_t>(q.Size.GetValue())) : ",";
        if (q.Time.HasValue()) {
            const CTWTimeSubsecond& t = q.Time.GetValue();
            line += fmt::format("{:02}:{:02}:{:02},", t.Hour, t.Minute, t.Second);
        } else {
            line += ',';
        }
    };
    quote(regional.Bid);
    quote(regional.Ask);
    line += m.FractionDisplayCode.HasValue() ? fmt::format("{},", static_cast<int>(m.FractionDisplayCode.GetValue()))
                                             : ",";
    line += m.DecimalPrecision.HasValue() ? fmt::format("{},", static_cast<int>(m.DecimalPrecision.GetValue())) : ",";
    // The market center closes the line without a trailing comma.
    line += fmt::format("{}", static_cast<unsigned>(center));
    line += lineEnd;
    if (line.size() >= kLineBufferSize) {
        line.clear();
    }
    return line;
}

std::string CorrectionLine(ILevel1Formats& version, const sSymbolData& record, const CTradeCorrectionData& correction,
                           char kind)
{
    std::string line = "C,";
    char buffer[kMarketBufferSize];
    std::string text;
    version.FormatMarketValue(&record.MarketData.Symbol, text, record.MarketData, buffer, sizeof buffer);
    line += text;
    line += kind;
    line += ',';
    const CTradeCorrectionData& c = correction;
    const CBaseField* columns[] = {&c.TypeLetter, &c.Date, &c.Time, &c.Price, &c.Size,
                                   &c.TickId, &c.TradeConditions, &c.MarketCenter};
    for (const CBaseField* column : columns) {
        version.FormatMarketValue(column, text, record.MarketData, buffer, sizeof buffer);
        line += text;
    }
    return line;
}

} // namespace tw::level1_formats
