/*
 * Writes a tree of components to a binary stream and rebuilds it from one. A component record is a
 * class name, a name, a property list and a child list, and each value carries a leading type byte
 * that tells the reader its form. TWriter walks the property tables and the objects' own
 * DefineProperties, and TReader matches the stored names against the same two sources. While
 * reading, references between components are queued and set only when the components are built,
 * after which Loaded runs on them. Both directions share the layout, so a change to a write method
 * needs the same change in its reading and skipping counterparts.
 */
#include "platform/rtl/ComponentStreams.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "platform/rtl/ComponentStreamsText.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

static_assert(LDBL_MANT_DIG == 64, "the stream's extended floats need the x87 80-bit long double");

namespace {


const char kSignature[4] = {'T', 'P', 'F', '0'};

// Being noreturn, this lets functions such as ReadInteger end their default branch here without
// returning a value.
[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }

}  // namespace

// Nesting of lists and components is bounded, so that a damaged or hostile
// stream cannot exhaust the call stack.
struct TReader::DepthGuard {
    // A constructor that throws never gets its destructor run, so the count is taken back by hand
    // before the throw. Without that, each rejected level would leave depth_ one too high for the
    // rest of the reader's life.
    explicit DepthGuard(int& depth) : depth_(depth) {
        if (++depth_ > kMaxNesting) {
            --depth_;
            throw EReadError("Invalid stream format");
        }
    }
    ~DepthGuard() { --depth_; }
    int& depth_;
};

namespace {

// The match is on the exact names in this order, because WriteBoolean stores a plain true or false
// and ReadIdent hands back "False" or "True", which must then be found at positions 0 and 1.
bool IsBooleanEnum(const TPropInfo& p) {
    return p.Names.size() == 2 && p.Names[0] == "False" && p.Names[1] == "True";
}

}  // namespace

// The ten value bytes come first in an x87 long double and the rest is padding, so copying ten
// bytes takes the whole number. The 64-bit mantissa holds a double's 53 bits, so a value written
// this way and read back is unchanged.
void DoubleToExtended(double value, uint8_t out[10]) {
    long double x = value;
    std::memcpy(out, &x, 10);
}

// Starting from zero gives the padding bytes a defined content, since only ten bytes are copied
// in. The final cast rounds to a double when the stored mantissa uses more than 53 bits.
double ExtendedToDouble(const uint8_t in[10]) {
    long double x = 0;
    std::memcpy(&x, in, 10);
    return static_cast<double>(x);
}

// ---------------------------------------------------------------------------
// TFiler

TFiler::TFiler(TStream& stream, int) : stream_(stream) {}
TFiler::~TFiler() = default;

// ---------------------------------------------------------------------------
// TWriter

TWriter::TWriter(TStream& stream, int bufSize) : TFiler(stream, bufSize) {}
TWriter::~TWriter() = default;

void TWriter::WriteBuf(const void* data, int64_t size) {
    if (size > 0) stream_.WriteBuffer(data, size);
}

// The filer keeps no buffer of its own, so its position is simply the stream's, and data written
// or read directly on the stream stays in step with it.
int64_t TWriter::Position() const { return stream_.Position(); }
void TWriter::SetPosition(int64_t pos) { stream_.SetPosition(pos); }

// The object calls the same DefineProperties for reading and writing, and this side uses only the
// write callback. With hasData false nothing is stored, not even the name, so the reader never
// sees the property.
void TWriter::DefineProperty(const std::string& name, const std::function<void(TReader&)>&,
                             const std::function<void(TWriter&)>& writeData, bool hasData) {
    if (!hasData || !writeData) return;
    WritePropName(name);
    writeData(*this);
}

void TWriter::DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>&,
                                   const std::function<void(TStream&)>& writeData, bool hasData) {
    if (!hasData || !writeData) return;
    // The length stands in front of the bytes, so the callback first fills a memory stream whose
    // size can then be written. If the callback throws, no property name has gone out yet.
    TMemoryStream data;
    writeData(data);
    WritePropName(name);
    WriteBinary(data.Memory(), data.Size());
}

void TWriter::WriteSignature() { WriteBuf(kSignature, 4); }

void TWriter::WriteRootComponent(TComponent* root) { WriteDescendent(root, nullptr); }

// Root and LookupRoot must be set before any component is written: children are enumerated
// relative to Root, and ComponentReference shortens names relative to LookupRoot. The second
// argument is not used, so properties are stored against their defaults and not against another
// component.
void TWriter::WriteDescendent(TComponent* root, TComponent*) {
    Root = root;
    LookupRoot = root;
    WriteSignature();
    WriteComponent(root);
}

// The component's WriteState leads back to WriteData, which calls this method again for each
// child. csWriting is set for exactly that span and is removed on the failing path as well.
void TWriter::WriteComponent(TComponent* component) {
    component->IncludeState(csWriting);
    try {
        component->WriteState(*this);
    } catch (...) {
        component->ExcludeState(csWriting);
        throw;
    }
    component->ExcludeState(csWriting);
}

void TWriter::WriteData(TComponent* instance) {
    WriteStr(instance->ClassName());
    WriteStr(instance->Name());
    WriteProperties(instance);
    WriteListEnd();
    // With IgnoreChildren set, the child list is still closed by the end mark below, because the
    // reader expects two lists in every record.
    if (!IgnoreChildren) instance->GetChildren([this](TComponent* child) { WriteComponent(child); }, Root);
    WriteListEnd();
}

void TWriter::WriteProperties(const TPersistent* instance) {
    if (const TClassInfo* info = instance->ClassInfo())
        for (const TPropInfo* p : info->AllProps())
            if (p->IsStored(*instance)) WriteProperty(instance, *p);
    // DefineProperties is not const because the same function also serves reading, hence the cast.
    // It runs after the table properties, so extra data follows them in the stream.
    const_cast<TPersistent*>(instance)->DefineProperties(*this);
}

// Gives the text that ResolveReference looks up later. A component owned by the root is stored by
// its bare name, the root itself as "Owner", and one owned elsewhere as a pair such as
// "Data1.Table1". An empty result makes WriteProperty leave the property out altogether.
std::string TWriter::ComponentReference(const TComponent* c) const {
    if (!c) return "";
    if (c->Owner() && c->Owner() == LookupRoot) return c->Name();
    if (c == LookupRoot) return "Owner";
    if (c->Owner() && !c->Owner()->Name().empty() && !c->Name().empty())
        return c->Owner()->Name() + "." + c->Name();
    if (!c->Name().empty()) return c->Name() + ".Owner";
    return "";
}

// Each branch checks for a missing getter, a default or an empty value before it writes the name.
// Once the name is out a value must follow, or the reader would take the next name for a value.
void TWriter::WriteProperty(const TPersistent* instance, const TPropInfo& p) {
    switch (p.Kind) {
    case tkInteger:
    case tkInt64:
    case tkChar: {
        if (!p.GetOrd) return;
        int64_t v = p.GetOrd(*instance);
        if (p.HasDefault && v == p.Default) return;
        WritePropName(p.Name);
        std::string ident;
        if (p.Kind == tkChar) WriteChar(static_cast<char>(v));
        else if (p.Idents && p.Idents->ToIdent(static_cast<int>(v), ident)) WriteIdent(ident);
        else WriteInteger(p.Kind == tkInteger ? static_cast<int32_t>(v) : v);
        return;
    }
    case tkEnumeration: {
        if (!p.GetOrd) return;
        int64_t v = p.GetOrd(*instance);
        if (p.HasDefault && v == p.Default) return;
        WritePropName(p.Name);
        if (IsBooleanEnum(p)) WriteBoolean(v != 0);
        else if (v >= 0 && v < static_cast<int64_t>(p.Names.size())) WriteIdent(p.Names[static_cast<std::size_t>(v)]);
        else WriteInteger(v);
        return;
    }
    case tkSet: {
        if (!p.GetOrd) return;
        int64_t v = p.GetOrd(*instance);
        if (p.HasDefault && v == p.Default) return;
        std::vector<std::string> names;
        // Bit i stands for name i, so the value 5 stores the first and the third name. The limit
        // of 32 matches the one in ReadPropValue.
        for (std::size_t i = 0; i < p.Names.size() && i < 32; ++i)
            if (v & (int64_t(1) << i)) names.push_back(p.Names[i]);
        WritePropName(p.Name);
        WriteSet(names);
        return;
    }
    case tkFloat: {
        // Currency goes through the integer getter as its raw count of ten-thousandths, so 1.2345
        // travels as 12345 and never passes through a double.
        if (p.FloatKind == fkCurrency) {
            if (!p.GetOrd) return;
            int64_t raw = p.GetOrd(*instance);
            if (p.HasDefault && raw == 0) return;
            WritePropName(p.Name);
            WriteCurrency(Currency::FromRaw(raw));
            return;
        }
        if (!p.GetFloat) return;
        double v = p.GetFloat(*instance);
        // For floating values HasDefault means a default of zero; the Default field is not looked
        // at here.
        if (p.HasDefault && v == 0) return;
        WritePropName(p.Name);
        if (p.FloatKind == fkSingle) WriteSingle(static_cast<float>(v));
        else if (p.FloatKind == fkDate) WriteDate(v);
        else WriteFloat(v);
        return;
    }
    case tkString: {
        if (!p.GetStr) return;
        std::string v = p.GetStr(*instance);
        if (v.empty()) return;
        WritePropName(p.Name);
        // When the object remembers how its strings were stored, an unchanged text is written back
        // in the same form, so loading and saving does not alter its encoding. Otherwise vaNull
        // lets WriteStringAs choose.
        TStringForms* forms = p.StringForms ? p.StringForms(*instance) : nullptr;
        WriteStringAs(v, forms ? forms->FormOf(p.Name, v) : vaNull);
        return;
    }
    case tkMethod: {
        if (!p.GetStr) return;
        std::string v = p.GetStr(*instance);
        if (v.empty()) return;
        WritePropName(p.Name);
        WriteIdent(v);
        return;
    }
    case tkVariant: {
        if (!p.GetVar) return;
        Variant v = p.GetVar(*instance);
        if (v.IsEmpty()) return;
        WritePropName(p.Name);
        WriteVariant(v);
        return;
    }
    case tkClass: {
        if (!p.GetObj) return;
        TObject* obj = p.GetObj(*instance);
        if (!obj) return;
        // This test has to come before the general TPersistent one, since a component is a
        // TPersistent too. A component is stored as a reference by name; its contents belong to
        // its own record.
        if (auto* c = dynamic_cast<TComponent*>(obj)) {
            std::string ref = ComponentReference(c);
            if (ref.empty()) return;
            WritePropName(p.Name);
            WriteIdent(ref);
        } else if (auto* col = dynamic_cast<TCollection*>(obj)) {
            WritePropName(p.Name);
            WriteCollection(col);
        } else if (auto* list = dynamic_cast<TStrings*>(obj)) {
            if (list->Count() == 0) return;
            WritePropName(p.Name + ".Strings");
            WriteListBegin();
            for (int i = 0; i < list->Count(); ++i) WriteListString(list->Get(i));
            WriteListEnd();
        } else if (auto* sub = dynamic_cast<TPersistent*>(obj)) {
            // A plain sub-object gets no value of its own. Its properties are written into the
            // same list with a longer name, so Size inside Font is stored as "Font.Size", and
            // ReadProperty splits the name at the dots. The old path comes back even on failure,
            // as later names are built on it.
            std::string saved = propPath_;
            propPath_ += p.Name + ".";
            try {
                WriteProperties(sub);
            } catch (...) {
                propPath_ = saved;
                throw;
            }
            propPath_ = saved;
        }
        return;
    }
    default:
        return;
    }
}

// Item property names are relative to the item, so the path is cleared for the items and restored
// afterwards. With "Grid." left in place, an item's Width would be stored as "Grid.Width" and
// ReadProperty would look for Grid in the item. A null collection is written as an empty one.
void TWriter::WriteCollection(const TCollection* collection) {
    WriteValue(vaCollection);
    std::string saved = propPath_;
    propPath_.clear();
    try {
        if (collection)
            for (int i = 0; i < collection->Count(); ++i) {
                WriteListBegin();
                WriteProperties(collection->Items(i));
                WriteListEnd();
            }
    } catch (...) {
        propPath_ = saved;
        throw;
    }
    propPath_ = saved;
    WriteListEnd();
}

void TWriter::WriteValue(TValueType value) {
    uint8_t b = value;
    WriteBuf(&b, 1);
}

// Picks the narrowest form that holds the value: 100 takes vaInt8, 200 takes vaInt16 and 40000
// takes vaInt32. Readers therefore cannot expect one fixed width, and ReadInt64 accepts the small
// forms too.
void TWriter::WriteInteger(int64_t value) {
    if (value >= -128 && value <= 127) {
        WriteValue(vaInt8);
        int8_t v = static_cast<int8_t>(value);
        WriteBuf(&v, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(vaInt16);
        int16_t v = static_cast<int16_t>(value);
        WriteBuf(&v, 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(vaInt32);
        int32_t v = static_cast<int32_t>(value);
        WriteBuf(&v, 4);
    } else {
        WriteValue(vaInt64);
        WriteBuf(&value, 8);
    }
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

void TWriter::WriteChar(char value) { WriteString(std::string(1, value)); }

namespace {
// The cast matters where char is signed: byte 0xE9 would otherwise compare as -23 and pass for
// seven-bit text.
bool IsSevenBit(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
}  // namespace

// Seven-bit text is stored as it is, with a one-byte length up to 255 characters and a four-byte
// length beyond that. Other text goes out as UTF-8 only if that is shorter than two bytes per
// character. "né" takes 3 bytes against 4 and becomes UTF-8, while "é" alone takes 2 against 2 and
// becomes a wide string.
void TWriter::WriteString(const std::string& value) {
    if (IsSevenBit(value)) {
        if (value.size() <= 255) {
            WriteValue(vaString);
            WriteStr(value);
        } else {
            WriteValue(vaLString);
            int32_t n = static_cast<int32_t>(value.size());
            WriteBuf(&n, 4);
            WriteBuf(value.data(), n);
        }
        return;
    }
    std::string utf8 = StreamText::AnsiToUtf8Text(value);
    if (utf8.size() < 2 * value.size()) WriteUTF8Str(value);
    else WriteWideString(value);
}

void TWriter::WriteStringAs(const std::string& value, TValueType form) {
    switch (form) {
    case vaString:
        // The short form has a one-byte length, so a longer text leaves the switch and WriteString
        // picks a form that can hold it.
        if (value.size() > 255) break;
        WriteValue(vaString);
        WriteStr(value);
        return;
    case vaLString: {
        WriteValue(vaLString);
        int32_t n = static_cast<int32_t>(value.size());
        WriteBuf(&n, 4);
        WriteBuf(value.data(), n);
        return;
    }
    case vaUTF8String: WriteUTF8Str(value); return;
    case vaWString: WriteWideString(value); return;
    default: break;
    }
    WriteString(value);
}

// Keeps one entry per property, found without regard to case. The text is kept beside the form so
// that FormOf can tell whether the value has changed since it was read.
void TStringForms::Remember(const std::string& prop, const std::string& text, TValueType form) {
    for (Entry& e : entries_)
        if (SameText(e.Prop, prop)) {
            e.Text = text;
            e.Form = form;
            return;
        }
    entries_.push_back({prop, text, form});
}

// Returns the remembered form only while the text is still the same. A changed text may no longer
// suit that form, so it gets vaNull and the writer chooses afresh.
TValueType TStringForms::FormOf(const std::string& prop, const std::string& text) const {
    for (const Entry& e : entries_)
        if (SameText(e.Prop, prop)) return e.Text == text ? e.Form : vaNull;
    return vaNull;
}

// Unlike WriteString, this never uses the wide form: a line of a string list with any byte from
// 0x80 up is written as UTF-8, whatever its length.
void TWriter::WriteListString(const std::string& value) {
    if (IsSevenBit(value)) WriteString(value);
    else WriteUTF8Str(value);
}

void TWriter::WriteUTF8Str(const std::string& ansiValue) {
    std::string utf8 = StreamText::AnsiToUtf8Text(ansiValue);
    WriteValue(vaUTF8String);
    // The length counts UTF-8 bytes, not characters of the ANSI text, so it can only be taken
    // after the conversion.
    int32_t n = static_cast<int32_t>(utf8.size());
    WriteBuf(&n, 4);
    WriteBuf(utf8.data(), n);
}

void TWriter::WriteWideString(const std::string& ansiValue) {
    std::u16string w = StreamText::AnsiToUtf16(ansiValue);
    WriteValue(vaWString);
    // The count is in 16-bit units, not bytes, so ReadString and SkipValue double it. Each unit is
    // split by hand, low byte first, which fixes the order in the stream whatever the machine's
    // own order is.
    int32_t n = static_cast<int32_t>(w.size());
    WriteBuf(&n, 4);
    for (char16_t c : w) {
        uint8_t b[2] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)};
        WriteBuf(b, 2);
    }
}

// These four words have type bytes of their own and carry no text. ReadIdent turns them back into
// the spelling used here, so an identifier "true" returns as "True".
void TWriter::WriteIdent(const std::string& ident) {
    if (SameText(ident, "False")) WriteValue(vaFalse);
    else if (SameText(ident, "True")) WriteValue(vaTrue);
    else if (SameText(ident, "nil")) WriteValue(vaNil);
    else if (SameText(ident, "Null")) WriteValue(vaNull);
    else {
        WriteValue(vaIdent);
        WriteStr(ident);
    }
}

void TWriter::WriteFloat(double value) {
    WriteValue(vaExtended);
    uint8_t b[10];
    DoubleToExtended(value, b);
    WriteBuf(b, 10);
}

void TWriter::WriteSingle(float value) {
    WriteValue(vaSingle);
    WriteBuf(&value, 4);
}

void TWriter::WriteDouble(double value) {
    WriteValue(vaDouble);
    WriteBuf(&value, 8);
}

void TWriter::WriteCurrency(Currency value) {
    WriteValue(vaCurrency);
    WriteBuf(&value.Raw, 8);
}

void TWriter::WriteDate(TDateTime value) {
    WriteValue(vaDate);
    WriteBuf(&value, 8);
}

// The empty string is the end mark, so an empty name inside the list would cut the set short for
// the reader.
void TWriter::WriteSet(const std::vector<std::string>& names) {
    WriteValue(vaSet);
    for (const std::string& n : names) WriteStr(n);
    WriteStr("");
}

void TWriter::WriteBinary(const void* data, int64_t size) {
    WriteValue(vaBinary);
    int32_t n = static_cast<int32_t>(size);
    WriteBuf(&n, 4);
    WriteBuf(data, size);
}

// The stored form follows the value, not the exact variant type: a 5 held as varInt64 is written
// as vaInt8 and comes back through ReadInteger. Empty and Null stay apart as vaNil and vaNull.
void TWriter::WriteVariant(const Variant& value) {
    switch (value.VarType()) {
    case varEmpty: WriteValue(vaNil); break;
    case varNull: WriteValue(vaNull); break;
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64: WriteInteger(value.AsInt64()); break;
    case varSingle: WriteSingle(static_cast<float>(value.AsDouble())); break;
    case varDouble: WriteFloat(value.AsDouble()); break;
    case varCurrency: WriteCurrency(value.AsCurrency()); break;
    case varDate: WriteDate(value.AsDate()); break;
    case varBoolean: WriteBoolean(value.AsBoolean()); break;
    case varString: WriteString(value.AsString()); break;
    }
}

// The length is a single byte, so only the first 255 bytes of a longer text are written. Callers
// whose text may be longer need one of the forms with a four-byte length.
void TWriter::WriteStr(const std::string& value) {
    uint8_t n = static_cast<uint8_t>(value.size() > 255 ? 255 : value.size());
    WriteBuf(&n, 1);
    WriteBuf(value.data(), n);
}

void TWriter::WritePropName(const std::string& name) { WriteStr(propPath_ + name); }

// ---------------------------------------------------------------------------
// TReader

TReader::TReader(TStream& stream, int bufSize) : TFiler(stream, bufSize) {}
TReader::~TReader() = default;

void TReader::ReadBuf(void* data, int64_t size) {
    if (size > 0) stream_.ReadBuffer(data, size);
}

int64_t TReader::Position() const { return stream_.Position(); }
void TReader::SetPosition(int64_t pos) { stream_.SetPosition(pos); }

// A length field is checked before anything is allocated for it: a damaged
// stream must fail with a read error, not ask for gigabytes.
void TReader::CheckLength(int64_t n) {
    if (n < 0) InvalidValue();
    if (n > stream_.Size() - stream_.Position()) throw EReadError("Stream read error");
}

// Lets the OnError handler decide whether reading goes on. With no handler the answer is false,
// and the callers then throw.
bool TReader::Error(const std::string& message) {
    bool handled = false;
    if (OnError) OnError(*this, message, handled);
    return handled;
}

// ReadProperty puts the wanted name in propName_ and calls the object's DefineProperties, which
// offers its names here one after another. The first match reads the value, and propFound_ both
// stops a second match and tells ReadProperty that the name was known.
void TReader::DefineProperty(const std::string& name, const std::function<void(TReader&)>& readData,
                             const std::function<void(TWriter&)>&, bool) {
    if (propFound_ || !readData || !SameText(name, propName_)) return;
    propFound_ = true;
    readData(*this);
}

void TReader::DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& readData,
                                   const std::function<void(TStream&)>&, bool) {
    if (propFound_ || !readData || !SameText(name, propName_)) return;
    propFound_ = true;
    std::vector<uint8_t> bytes = ReadBinary();
    TMemoryStream data;
    if (!bytes.empty()) data.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Filling the stream leaves its position at the end, so it is moved back for the callback to
    // read from the first byte.
    data.SetPosition(0);
    readData(data);
}

void TReader::ReadSignature() {
    char sig[4];
    // Read is used here instead of ReadBuf so that a stream of fewer than four bytes is reported
    // as an invalid image, just like a wrong signature.
    if (stream_.Read(sig, 4) != 4 || std::memcmp(sig, kSignature, 4) != 0)
        throw EInvalidImage("Invalid stream format");
}

// The prefix is optional and shares its place with the length byte of the class name. A high half
// of 0xF marks a prefix: 0xF2 gives flags 2. Any other byte is left unread as the length, so both
// outputs are zero in that case.
void TReader::ReadPrefix(int& flags, int& childPos) {
    flags = 0;
    childPos = 0;
    uint8_t b = static_cast<uint8_t>(NextValue());
    if ((b & 0xF0) == 0xF0) {
        ReadValue();
        flags = b & 0x0F;
        if (flags & ffChildPos) childPos = ReadInteger();
    }
}

// Looks ahead by reading one byte and stepping back, so the stream has to support seeking.
TValueType TReader::NextValue() {
    TValueType v = ReadValue();
    stream_.Seek(-1, soCurrent);
    return v;
}

TValueType TReader::ReadValue() {
    uint8_t b = 0;
    ReadBuf(&b, 1);
    return static_cast<TValueType>(b);
}

// On a mismatch the type byte is given back before the throw, so the position points at the
// offending value. The other typed readers do the same in their default branches.
void TReader::CheckValue(TValueType value) {
    if (ReadValue() != value) {
        stream_.Seek(-1, soCurrent);
        InvalidValue();
    }
}

// Only looks at the end mark; ReadListEnd must still consume it. In a property list the byte
// examined is the length byte of the next name.
bool TReader::EndOfList() { return NextValue() == vaNull; }

std::string TReader::ReadStr() {
    uint8_t n = 0;
    ReadBuf(&n, 1);
    std::string s(n, '\0');
    ReadBuf(s.data(), n);
    return s;
}

int TReader::ReadInteger() {
    switch (ReadValue()) {
    case vaInt8: { int8_t v; ReadBuf(&v, 1); return v; }
    case vaInt16: { int16_t v; ReadBuf(&v, 2); return v; }
    case vaInt32: { int32_t v; ReadBuf(&v, 4); return v; }
    default:
        stream_.Seek(-1, soCurrent);
        InvalidValue();
    }
}

// WriteInteger stores a small 64-bit value in a narrower form, so anything other than vaInt64 is
// passed to ReadInteger.
int64_t TReader::ReadInt64() {
    if (NextValue() == vaInt64) {
        ReadValue();
        int64_t v;
        ReadBuf(&v, 8);
        return v;
    }
    return ReadInteger();
}

bool TReader::ReadBoolean() {
    TValueType v = ReadValue();
    if (v == vaTrue) return true;
    if (v == vaFalse) return false;
    stream_.Seek(-1, soCurrent);
    InvalidValue();
}

// Accepts a small integer as a character code as well as the one-character string that WriteChar
// produces. A string of any other length, including an empty one, is refused.
char TReader::ReadChar() {
    TValueType t = NextValue();
    if (t == vaInt8 || t == vaInt16 || t == vaInt32) return static_cast<char>(ReadInteger());
    std::string s = ReadString();
    if (s.size() != 1) InvalidValue();
    return s[0];
}

// Whatever form the text was stored in, the result is ANSI. The two long forms with single bytes
// differ only in that vaUTF8String is converted.
std::string TReader::ReadString() {
    switch (ReadValue()) {
    case vaString: return ReadStr();
    case vaLString: {
        int32_t n;
        ReadBuf(&n, 4);
        CheckLength(n);
        std::string s(static_cast<std::size_t>(n), '\0');
        ReadBuf(s.data(), n);
        return s;
    }
    case vaUTF8String: {
        int32_t n;
        ReadBuf(&n, 4);
        CheckLength(n);
        std::string s(static_cast<std::size_t>(n), '\0');
        ReadBuf(s.data(), n);
        return StreamText::Utf8ToAnsiText(s);
    }
    case vaWString: {
        int32_t n;
        ReadBuf(&n, 4);
        // The product is formed in 64 bits, so a damaged count such as 0x7FFFFFFF cannot wrap to a
        // small number and slip past the check.
        CheckLength(int64_t(n) * 2);
        std::u16string w(static_cast<std::size_t>(n), u'\0');
        for (auto& c : w) {
            uint8_t b[2];
            ReadBuf(b, 2);
            c = static_cast<char16_t>(b[0] | (b[1] << 8));
        }
        return StreamText::Utf16ToAnsi(w);
    }
    default:
        stream_.Seek(-1, soCurrent);
        InvalidValue();
    }
}

std::string TReader::ReadIdent() {
    switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return "False";
    case vaTrue: return "True";
    case vaNil: return "nil";
    case vaNull: return "Null";
    default:
        stream_.Seek(-1, soCurrent);
        InvalidValue();
    }
}

// Any numeric form is accepted, so a property still loads when its stored type was a different
// one. The type is only peeked at first because the default branch passes the untouched value to
// ReadInt64. A currency of raw 12345 yields 1.2345.
double TReader::ReadFloat() {
    switch (NextValue()) {
    case vaExtended: {
        ReadValue();
        uint8_t b[10];
        ReadBuf(b, 10);
        return ExtendedToDouble(b);
    }
    case vaDouble:
    case vaDate: {
        ReadValue();
        double d;
        ReadBuf(&d, 8);
        return d;
    }
    case vaSingle: {
        ReadValue();
        float f;
        ReadBuf(&f, 4);
        return f;
    }
    case vaCurrency: {
        ReadValue();
        int64_t raw;
        ReadBuf(&raw, 8);
        return static_cast<double>(raw) / 10000.0;
    }
    default:
        return static_cast<double>(ReadInt64());
    }
}

float TReader::ReadSingle() { return static_cast<float>(ReadFloat()); }
double TReader::ReadDouble() { return ReadFloat(); }
TDateTime TReader::ReadDate() { return ReadFloat(); }

// A stored currency is taken over as its raw integer and stays exact; only other number forms go
// through a double.
Currency TReader::ReadCurrency() {
    if (NextValue() == vaCurrency) {
        ReadValue();
        int64_t raw;
        ReadBuf(&raw, 8);
        return Currency::FromRaw(raw);
    }
    return Currency::FromDouble(ReadFloat());
}

std::vector<std::string> TReader::ReadSet() {
    CheckValue(vaSet);
    std::vector<std::string> names;
    for (;;) {
        std::string n = ReadStr();
        if (n.empty()) break;
        names.push_back(n);
    }
    return names;
}

std::vector<uint8_t> TReader::ReadBinary() {
    CheckValue(vaBinary);
    int32_t n;
    ReadBuf(&n, 4);
    CheckLength(n);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(n));
    ReadBuf(bytes.data(), n);
    return bytes;
}

Variant TReader::ReadVariant() {
    switch (NextValue()) {
    case vaNil: ReadValue(); return Variant();
    case vaNull: ReadValue(); return Variant::Null();
    case vaInt8:
    case vaInt16:
    case vaInt32: return Variant(ReadInteger());
    case vaInt64: return Variant(ReadInt64());
    case vaExtended:
    case vaDouble: return Variant(ReadFloat());
    case vaSingle: return Variant::Single(ReadSingle());
    case vaCurrency: return Variant(ReadCurrency());
    case vaDate: return Variant::Date(ReadDate());
    case vaFalse:
    case vaTrue: return Variant(ReadBoolean());
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String: return Variant(ReadString());
    default: InvalidValue();
    }
}

// Moves past one value without building it, so every form has to be measured exactly as its reader
// would consume it. One wrong size would make all that follows unreadable. A new value type needs
// a case here as well.
void TReader::SkipValue() {
    auto skip = [this](int64_t n) { stream_.Seek(n, soCurrent); };
    switch (ReadValue()) {
    case vaNull: case vaFalse: case vaTrue: case vaNil: return;
    case vaList: {
        DepthGuard guard(depth_);
        while (!EndOfList()) SkipValue();
        ReadListEnd();
        return;
    }
    case vaInt8: skip(1); return;
    case vaInt16: skip(2); return;
    case vaInt32: case vaSingle: skip(4); return;
    case vaExtended: skip(10); return;
    case vaString: case vaIdent: ReadStr(); return;
    case vaBinary: case vaLString: case vaUTF8String: {
        int32_t n;
        ReadBuf(&n, 4);
        // The length is checked before the jump, since a negative one would move the stream
        // backwards.
        CheckLength(n);
        skip(n);
        return;
    }
    case vaWString: {
        int32_t n;
        ReadBuf(&n, 4);
        CheckLength(int64_t(n) * 2);
        skip(int64_t(n) * 2);
        return;
    }
    case vaSet:
        while (!ReadStr().empty()) {}
        return;
    case vaCollection: {
        // A collection has the layout that ReadCollection reads: for each item an optional
        // integer, then a list of name and value pairs. The guard counts this level because values
        // inside the items can hold further collections.
        DepthGuard guard(depth_);
        while (!EndOfList()) {
            TValueType t = NextValue();
            if (t == vaInt8 || t == vaInt16 || t == vaInt32) SkipValue();
            ReadListBegin();
            while (!EndOfList()) {
                ReadStr();
                SkipValue();
            }
            ReadListEnd();
        }
        ReadListEnd();
        return;
    }
    case vaCurrency: case vaDate: case vaInt64: case vaDouble: skip(8); return;
    default:
        stream_.Seek(-1, soCurrent);
        InvalidValue();
    }
}

// ReadComponent passes false because it has already read the prefix, class and name when it finds
// the class unknown. Children are skipped with their headers, and both lists are consumed, so the
// next record starts right after.
void TReader::SkipComponent(bool skipHeader) {
    DepthGuard guard(depth_);
    if (skipHeader) {
        int flags, pos;
        ReadPrefix(flags, pos);
        ReadStr();
        ReadStr();
    }
    while (!EndOfList()) {
        ReadStr();
        SkipValue();
    }
    ReadListEnd();
    while (!EndOfList()) SkipComponent(true);
    ReadListEnd();
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
    ReadSignature();
    int flags, pos;
    ReadPrefix(flags, pos);
    std::string className = ReadStr();
    std::string name = ReadStr();
    bool created = false;
    // With no root given, one is made from the class name in the stream. A created object that is
    // not a component is deleted before the error is raised, since nobody else holds it.
    if (!root) {
        const TClassInfo* cls = FindClass(className);
        TPersistent* p = cls->Create ? cls->Create(nullptr) : nullptr;
        root = dynamic_cast<TComponent*>(p);
        if (!root) {
            delete p;
            throw EClassNotFound(Format("Class %s not found", className.c_str()));
        }
        created = true;
    }
    Root = root;
    LookupRoot = root;
    // Leftovers from an earlier read on the same reader would mix foreign components and
    // references into this one.
    loaded_.clear();
    fixups_.clear();
    try {
        if (OnSetName) OnSetName(*this, root, name);
        root->SetName(name);
        root->IncludeState(csLoading | csReading);
        // The root goes in first, ahead of its children, so the failure path below and the final
        // loops cover it too.
        loaded_.push_back(root);
        root->ReadState(*this);
        FixupReferences();
    } catch (...) {
        // The flags are cleared while the components still exist; deleting a created root comes
        // after that. A root passed in by the caller is kept, with whatever had been read into it.
        for (TComponent* c : loaded_) c->ExcludeState(csLoading | csReading);
        loaded_.clear();
        fixups_.clear();
        if (created) delete root;
        throw;
    }
    std::vector<TComponent*> loaded;
    // The list is moved to a local first, so loaded_ is already empty when the Loaded calls run.
    // csReading leaves all of them before the first Loaded, so no component sees a sibling still
    // marked as reading.
    loaded.swap(loaded_);
    for (TComponent* c : loaded) c->ExcludeState(csReading);
    for (TComponent* c : loaded) c->Loaded();
    return root;
}

// Reads one record, either into a given component, into an existing one for an inherited record,
// or into a new one. It returns null only when the class is unknown and the OnError handler
// accepts that; the record is then skipped whole.
TComponent* TReader::ReadComponent(TComponent* component) {
    DepthGuard guard(depth_);
    int flags, pos;
    ReadPrefix(flags, pos);
    std::string className = ReadStr();
    std::string name = ReadStr();
    TComponent* result = component;
    bool created = false;
    // An inherited record updates the owner's component of that name; without
    // one it is read as a new component (the prefix is otherwise ignored).
    if (!result && (flags & ffInherited) && Owner) result = Owner->FindComponent(name);
    if (!result) {
        // The event gets the first say about the class, and the registered classes are asked only
        // if it gives none.
        const TClassInfo* cls = OnFindClass ? OnFindClass(className) : nullptr;
        if (!cls) cls = GetClass(className);
        if (!cls || !cls->Create || !cls->IsComponentClass()) {
            std::string msg = Format("Class %s not found", className.c_str());
            if (!Error(msg)) throw EClassNotFound(msg);
            SkipComponent(false);
            return nullptr;
        }
        TPersistent* p = cls->Create(Owner);
        result = dynamic_cast<TComponent*>(p);
        if (!result) {
            delete p;
            throw EClassNotFound(Format("Class %s not found", className.c_str()));
        }
        created = true;
    }
    try {
        result->IncludeState(csLoading | csReading);
        if (created) loaded_.push_back(result);
        if (OnSetName) OnSetName(*this, result, name);
        try {
            result->SetName(name);
        } catch (const Exception& e) {
            // A name the component refuses is put to the OnError handler. If it accepts, the
            // component is kept and its properties are read as usual.
            if (!Error(e.Message)) throw;
        }
        // The parent is set before the properties are read, so they are applied to a component
        // already in its place. The child order follows, as it concerns a position under that
        // parent.
        if (created && Parent) result->SetParentComponent(Parent);
        if ((flags & ffChildPos) && Parent) Parent->SetChildOrder(result, pos);
        result->ReadState(*this);
    } catch (...) {
        // Only a component made here is discarded; one found or passed in belongs to someone else.
        // A nested failure is cleaned up at its own level first and has left loaded_ by the time
        // this level runs.
        if (created) DiscardFailed(result);
        throw;
    }
    return result;
}

// A component that failed goes with every component read inside it: they
// leave the list of loaded components (and their pending references) before
// anything is freed, newest first, so nothing freed is touched afterwards.
void TReader::DiscardFailed(TComponent* failed) {
    // Components are appended as they are created, so everything behind the failed one was read
    // inside it. With A, B, C, D in the list and B failing, C and D are nested and only A remains.
    auto at = std::find(loaded_.begin(), loaded_.end(), failed);
    std::vector<TComponent*> nested;
    if (at != loaded_.end()) {
        nested.assign(at + 1, loaded_.end());
        loaded_.erase(at, loaded_.end());
    }
    auto goes = [&](const TPersistent* instance) {
        if (instance == failed) return true;
        for (TComponent* c : nested)
            if (instance == c) return true;
        return false;
    };
    std::vector<Fixup> kept;
    for (const Fixup& f : fixups_)
        if (!goes(f.instance)) kept.push_back(f);
    fixups_.swap(kept);
    // Those owned by the failed component go with it; the others are freed
    // here while their parent still exists.
    auto ownedByFailed = [failed](TComponent* c) {
        // The whole owner chain is walked, because a component owned by a child of the failed one
        // is freed along with it as well and must not be deleted twice.
        for (TComponent* o = c->Owner(); o; o = o->Owner())
            if (o == failed) return true;
        return false;
    };
    std::vector<TComponent*> others;
    for (TComponent* c : nested)
        if (!ownedByFailed(c)) others.push_back(c);
    // Going backwards also frees a component before an earlier one that owns it, which would
    // otherwise have freed it already.
    for (auto it = others.rbegin(); it != others.rend(); ++it) delete *it;
    delete failed;
}

// Reads a bare list of components with no signature or root record. The callback gets each
// component straight after its record, before references are set and before Loaded. Owner and
// Parent are put back at the end, while Root and LookupRoot stay on the given owner.
void TReader::ReadComponents(TComponent* owner, TComponent* parent, const std::function<void(TComponent*)>& proc) {
    TComponent* oldOwner = Owner;
    TComponent* oldParent = Parent;
    Owner = owner;
    Parent = parent;
    Root = owner;
    LookupRoot = owner;
    try {
        while (!EndOfList()) {
            TComponent* c = ReadComponent(nullptr);
            if (c && proc) proc(c);
        }
        ReadListEnd();
        FixupReferences();
    } catch (...) {
        Owner = oldOwner;
        Parent = oldParent;
        // Components finished before the failure are not deleted here; they only lose their flags
        // and leave the lists.
        for (TComponent* c : loaded_) c->ExcludeState(csLoading | csReading);
        loaded_.clear();
        fixups_.clear();
        throw;
    }
    Owner = oldOwner;
    Parent = oldParent;
    std::vector<TComponent*> loaded;
    loaded.swap(loaded_);
    for (TComponent* c : loaded) c->ExcludeState(csReading);
    for (TComponent* c : loaded) c->Loaded();
}

// Mirrors WriteData after the header: first the property list, then the child list. Parent and
// Owner apply to the children of this instance only and are put back afterwards, since the same
// reader goes on with the siblings.
void TReader::ReadData(TComponent* instance) {
    while (!EndOfList()) ReadProperty(instance);
    ReadListEnd();
    TComponent* oldParent = Parent;
    TComponent* oldOwner = Owner;
    Parent = instance->GetChildParent();
    Owner = instance->GetChildOwner();
    // A component that names no owner for its children leaves them to the root, where references
    // by bare name are looked up.
    if (!Owner) Owner = Root;
    try {
        while (!EndOfList()) ReadComponent(nullptr);
        ReadListEnd();
    } catch (...) {
        Parent = oldParent;
        Owner = oldOwner;
        throw;
    }
    Parent = oldParent;
    Owner = oldOwner;
}

// Follows a dotted name one part at a time. For "Font.Size" the first pass fetches the Font object
// and the second sets Size on it. The last part is sought in the property table first and then
// offered to DefineProperties.
void TReader::ReadProperty(TPersistent* instance) {
    std::string name = ReadStr();
    // Noted after the name and before the value, so that the error path can start the value again
    // from its first byte.
    int64_t valueStart = Position();
    try {
        TPersistent* obj = instance;
        std::size_t start = 0;
        for (;;) {
            std::size_t dot = name.find('.', start);
            std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (dot == std::string::npos) {
                const TClassInfo* info = obj->ClassInfo();
                const TPropInfo* prop = info ? info->FindProp(part) : nullptr;
                if (prop) {
                    ReadPropValue(obj, *prop);
                    return;
                }
                propName_ = part;
                propFound_ = false;
                obj->DefineProperties(*this);
                bool found = propFound_;
                // An empty propName_ keeps a later DefineProperties call outside this lookup from
                // matching the old name.
                propName_.clear();
                propFound_ = false;
                if (!found) throw EReadError(Format("Property %s does not exist", name.c_str()));
                return;
            }
            const TClassInfo* info = obj->ClassInfo();
            const TPropInfo* prop = info ? info->FindProp(part) : nullptr;
            TObject* sub = prop && prop->Kind == tkClass && prop->GetObj ? prop->GetObj(*obj) : nullptr;
            std::string rest = name.substr(dot + 1);
            if (auto* list = dynamic_cast<TStrings*>(sub); list && SameText(rest, "Strings")) {
                ReadStrings(list);
                return;
            }
            auto* next = dynamic_cast<TPersistent*>(sub);
            // The path may not lead through a component, because the writer stores those as
            // references and never as nested properties.
            if (!next || dynamic_cast<TComponent*>(sub))
                throw EReadError(Format("Property %s does not exist", name.c_str()));
            obj = next;
            start = dot + 1;
        }
    } catch (const Exception& e) {
        if (!Error(e.Message)) throw;
        // The error may have struck halfway through the value. Going back to its start and
        // skipping it whole brings the stream to the next name, so one bad property does not spoil
        // the rest.
        SetPosition(valueStart);
        SkipValue();
    }
}

void TReader::ReadStrings(TStrings* strings) {
    ReadListBegin();
    // Begin and end of the update must balance on both paths. The stored lines replace the present
    // ones, so the list is cleared first.
    strings->BeginUpdate();
    try {
        strings->Clear();
        while (!EndOfList()) strings->Add(ReadString());
        ReadListEnd();
    } catch (...) {
        strings->EndUpdate();
        throw;
    }
    strings->EndUpdate();
}

// Reads a value in any form the property's kind allows and passes it to the setter. A missing
// setter is an invalid value, and so is a form that does not fit. ReadProperty decides whether
// such an error ends the read.
void TReader::ReadPropValue(TPersistent* obj, const TPropInfo& p) {
    auto needOrd = [&p] { if (!p.SetOrd) InvalidValue(); };
    switch (p.Kind) {
    case tkInteger: {
        needOrd();
        if (NextValue() == vaIdent) {
            std::string ident = ReadIdent();
            int v = 0;
            if (!p.Idents || !p.Idents->FromIdent(ident, v)) InvalidValue();
            p.SetOrd(*obj, v);
        } else {
            p.SetOrd(*obj, ReadInt64());
        }
        return;
    }
    case tkInt64: needOrd(); p.SetOrd(*obj, ReadInt64()); return;
    // The unsigned cast keeps characters from 0x80 up positive: 0xE9 reaches the setter as 233,
    // not -23.
    case tkChar: needOrd(); p.SetOrd(*obj, static_cast<unsigned char>(ReadChar())); return;
    case tkEnumeration: {
        needOrd();
        // Booleans come this way too, since ReadIdent turns the two boolean type bytes into
        // "False" and "True", found at positions 0 and 1.
        std::string ident = ReadIdent();
        for (std::size_t i = 0; i < p.Names.size(); ++i)
            if (SameText(p.Names[i], ident)) {
                p.SetOrd(*obj, static_cast<int64_t>(i));
                return;
            }
        InvalidValue();
    }
    case tkSet: {
        needOrd();
        int64_t bits = 0;
        for (const std::string& n : ReadSet()) {
            std::size_t i = 0;
            while (i < p.Names.size() && !SameText(p.Names[i], n)) ++i;
            // One unknown name rejects the whole set before the setter is called, so the property
            // is never left with half of its members.
            if (i == p.Names.size() || i >= 32) InvalidValue();
            bits |= int64_t(1) << i;
        }
        p.SetOrd(*obj, bits);
        return;
    }
    case tkFloat:
        if (p.FloatKind == fkCurrency) {
            needOrd();
            p.SetOrd(*obj, ReadCurrency().Raw);
            return;
        }
        if (!p.SetFloat) InvalidValue();
        if (p.FloatKind == fkSingle) p.SetFloat(*obj, ReadSingle());
        else p.SetFloat(*obj, ReadFloat());
        return;
    case tkString: {
        if (!p.SetStr) InvalidValue();
        // The form has to be peeked before ReadString consumes it. What is remembered beside it is
        // the text the getter returns, not the text read, because that is what the writer will
        // compare when saving.
        TValueType form = NextValue();
        p.SetStr(*obj, ReadString());
        if (TStringForms* forms = p.StringForms ? p.StringForms(*obj) : nullptr)
            forms->Remember(p.Name, p.GetStr ? p.GetStr(*obj) : std::string(), form);
        return;
    }
    case tkMethod: {
        if (!p.SetStr) InvalidValue();
        if (NextValue() == vaNil) {
            ReadValue();
            p.SetStr(*obj, "");
            return;
        }
        std::string method = ReadIdent();
        bool error = false;
        // The property holds the method's name only. The event can veto it through the error flag;
        // with no handler any name is accepted.
        if (OnFindMethod) OnFindMethod(*this, method, error);
        if (error) throw EReadError(Format("Method %s not found", method.c_str()));
        p.SetStr(*obj, method);
        return;
    }
    case tkVariant:
        if (!p.SetVar) InvalidValue();
        p.SetVar(*obj, ReadVariant());
        return;
    case tkClass: {
        TValueType t = NextValue();
        if (t == vaNil) {
            ReadValue();
            if (p.SetObj) p.SetObj(*obj, nullptr);
            return;
        }
        if (t == vaIdent) {
            if (!p.SetObj) InvalidValue();
            // The target may stand later in the stream, so only its name is queued. The entry
            // keeps plain pointers to the object and the property description, and both must live
            // until FixupReferences runs. The setter was checked just above because that method
            // calls it without a test.
            fixups_.push_back({obj, &p, ReadIdent()});
            return;
        }
        if (t == vaCollection) {
            auto* col = p.GetObj ? dynamic_cast<TCollection*>(p.GetObj(*obj)) : nullptr;
            if (!col) InvalidValue();
            // ReadCollection begins behind the type byte, so it is consumed here, once the target
            // is known to be a collection.
            ReadValue();
            ReadCollection(col);
            return;
        }
        InvalidValue();
    }
    default:
        InvalidValue();
    }
}

void TReader::ReadCollection(TCollection* collection) {
    collection->BeginUpdate();
    try {
        // Stored items replace the present ones, but an empty stored collection leaves the present
        // items alone.
        if (!EndOfList()) collection->Clear();
        while (!EndOfList()) {
            TValueType t = NextValue();
            // The order value of an item is read and not used.
            if (t == vaInt8 || t == vaInt16 || t == vaInt32) ReadInteger();
            TCollectionItem* item = collection->Add();
            ReadListBegin();
            while (!EndOfList()) ReadProperty(item);
            ReadListEnd();
        }
        ReadListEnd();
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

// Looks up a name relative to Root. "Owner" is the root itself and "Button1" a component it owns.
// In "Data1.Table1" the first part is the root or one of its components and the second is sought
// inside that. What is not found so, including names of three or more parts, goes to the
// OnFindComponent event.
TComponent* TReader::ResolveReference(const std::string& name) const {
    if (!Root) return nullptr;
    std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        if (SameText(name, "Owner")) return Root;
        if (TComponent* c = Root->FindComponent(name)) return c;
    } else {
        std::string first = name.substr(0, dot), rest = name.substr(dot + 1);
        TComponent* holder = nullptr;
        if (!Root->Name().empty() && SameText(first, Root->Name())) holder = Root;
        else holder = Root->FindComponent(first);
        if (holder && rest.find('.') == std::string::npos)
            if (TComponent* c = holder->FindComponent(rest)) return c;
    }
    return OnFindComponent ? OnFindComponent(name) : nullptr;
}

void TReader::FixupReferences() {
    std::vector<Fixup> pending;
    // Taking the queue over first leaves fixups_ empty while the setters run, so nothing done here
    // is applied a second time.
    pending.swap(fixups_);
    // A reference that cannot be resolved stays nil.
    for (const Fixup& f : pending)
        if (TComponent* c = ResolveReference(f.name)) f.prop->SetObj(*f.instance, c);
}

// DesignInfo packs two signed 16-bit numbers, Left in the low half and Top in the high half: Left
// 16 with Top 32 gives 0x00200010. Each is stored as a property of its own, and only if it is not
// zero.
void TComponent::DefineProperties(TFiler& filer) {
    auto lo = [this] { return static_cast<int16_t>(DesignInfo & 0xFFFF); };
    auto hi = [this] { return static_cast<int16_t>((DesignInfo >> 16) & 0xFFFF); };
    auto set = [this](int16_t left, int16_t top) {
        // Going through uint16_t stops sign extension: a left of -8 adds just 0xFFF8 and leaves
        // the top half alone.
        DesignInfo = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(top)) << 16) |
                                          static_cast<uint16_t>(left));
    };
    filer.DefineProperty(
        "Left", [=](TReader& r) { set(static_cast<int16_t>(r.ReadInteger()), hi()); },
        [=](TWriter& w) { w.WriteInteger(lo()); }, lo() != 0);
    filer.DefineProperty(
        "Top", [=](TReader& r) { set(lo(), static_cast<int16_t>(r.ReadInteger())); },
        [=](TWriter& w) { w.WriteInteger(hi()); }, hi() != 0);
}

// These two close the loop: the filer calls the component's state method, which hands the
// component back to the filer for its data.
void TComponent::ReadState(TReader& reader) { reader.ReadData(this); }
void TComponent::WriteState(TWriter& writer) { writer.WriteData(this); }

// Writing starts at the stream's current position and does not rewind, so the caller must set the
// position before reading the component back.
void WriteComponentToStream(TStream& stream, TComponent* instance) {
    TWriter writer(stream);
    writer.WriteRootComponent(instance);
}

// With a null instance the root is created from the class named in the stream. It has no owner, so
// the caller must free it.
TComponent* ReadComponentFromStream(TStream& stream, TComponent* instance) {
    TReader reader(stream);
    return reader.ReadRootComponent(instance);
}
