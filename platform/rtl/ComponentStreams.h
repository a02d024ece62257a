#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

// Component streams: the binary form (signature "TPF0") read and written by
// TReader and TWriter, and its text form ("object ... end").

enum TValueType : uint8_t {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue,
    vaBinary, vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString,
    vaInt64, vaUTF8String, vaDouble
};

// The value tags string properties were read with. A text saved as it was
// read goes back in its own tag (files of other writers stay byte for byte);
// a changed text follows the writer's rule for new text.
class TStringForms {
public:
    void Remember(const std::string& prop, const std::string& text, TValueType form);
    // The tag prop was read with while its text is still text; vaNull otherwise.
    TValueType FormOf(const std::string& prop, const std::string& text) const;

private:
    struct Entry {
        std::string Prop, Text;
        TValueType Form;
    };
    std::vector<Entry> entries_;
};

// Flags of a component record's optional prefix byte (0xF0 | flags).
enum TFilerFlag { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// The 10-byte extended float of the streams. Doubles convert exactly; an
// extended value beyond a double's precision rounds to the nearest double.
void DoubleToExtended(double value, uint8_t out[10]);
double ExtendedToDouble(const uint8_t in[10]);

class TFiler : public TObject {
public:
    TFiler(TStream& stream, int bufSize);
    ~TFiler() override;

    TStream& Stream() const { return stream_; }
    TComponent* Root = nullptr;
    TComponent* LookupRoot = nullptr;
    bool IgnoreChildren = false;

    // Called from TPersistent::DefineProperties. The reader calls readData when
    // the property being read has this name; the writer writes name and data
    // when hasData.
    virtual void DefineProperty(const std::string& name, const std::function<void(TReader&)>& readData,
                                const std::function<void(TWriter&)>& writeData, bool hasData) = 0;
    // Binary data (vaBinary): readData receives a memory stream holding the
    // bytes; writeData writes the bytes to the stream it receives.
    virtual void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& readData,
                                      const std::function<void(TStream&)>& writeData, bool hasData) = 0;

protected:
    TStream& stream_;
};

class TWriter : public TFiler {
public:
    explicit TWriter(TStream& stream, int bufSize = 4096);
    ~TWriter() override;

    void DefineProperty(const std::string& name, const std::function<void(TReader&)>& readData,
                        const std::function<void(TWriter&)>& writeData, bool hasData) override;
    void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& readData,
                              const std::function<void(TStream&)>& writeData, bool hasData) override;

    // Position in the output; setting it moves back over what was written
    // (the bytes after it are written over).
    int64_t Position() const;
    void SetPosition(int64_t pos);

    // "TPF0" and the root with its children (GetChildren).
    void WriteRootComponent(TComponent* root);
    void WriteDescendent(TComponent* root, TComponent* ancestor);
    // Through the component's WriteState: class name, name, stored properties,
    // end byte, children (unless IgnoreChildren), end byte.
    void WriteComponent(TComponent* component);
    void WriteData(TComponent* instance);
    void WriteSignature();
    // Published properties that are stored and differ from their defaults, then
    // the defined properties.
    void WriteProperties(const TPersistent* instance);
    void WriteCollection(const TCollection* collection);

    void WriteValue(TValueType value);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WriteInteger(int64_t value);      // smallest of vaInt8/16/32, else vaInt64
    void WriteBoolean(bool value);
    void WriteChar(char value);
    // Windows-1252 text: 7-bit text as vaString/vaLString, otherwise vaUTF8String,
    // or vaWString when UTF-8 would not be shorter than two bytes a character.
    void WriteString(const std::string& value);
    // As WriteString, but never vaWString (the lines of string lists).
    void WriteListString(const std::string& value);
    void WriteUTF8Str(const std::string& ansiValue);
    void WriteWideString(const std::string& ansiValue);
    // In the given string tag where it holds the text (vaString/vaLString take
    // the bytes as they are); any other tag: as WriteString.
    void WriteStringAs(const std::string& value, TValueType form);
    void WriteIdent(const std::string& ident);
    void WriteFloat(double value);         // vaExtended
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteCurrency(Currency value);
    void WriteDate(TDateTime value);
    void WriteSet(const std::vector<std::string>& names);
    void WriteBinary(const void* data, int64_t size);
    void WriteVariant(const Variant& value);
    void WriteStr(const std::string& value);     // short string without a tag
    void WritePropName(const std::string& name);  // prefixed with the path of nested objects

    // Component reference text: the name when the lookup root owns it, "Owner"
    // for the lookup root, else owner name "." name, or name ".Owner" when the
    // owner has no name; empty when it cannot be named.
    std::string ComponentReference(const TComponent* component) const;

private:
    void WriteProperty(const TPersistent* instance, const TPropInfo& prop);
    void WriteBuf(const void* data, int64_t size);

    std::string propPath_;
};

// Called for an error while reading (an unknown property or class, a bad value).
// Handled = true skips what failed and goes on; otherwise the error propagates.
using TReaderError = std::function<void(TReader& reader, const std::string& message, bool& handled)>;

class TReader : public TFiler {
public:
    explicit TReader(TStream& stream, int bufSize = 4096);
    ~TReader() override;

    void DefineProperty(const std::string& name, const std::function<void(TReader&)>& readData,
                        const std::function<void(TWriter&)>& writeData, bool hasData) override;
    void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& readData,
                              const std::function<void(TStream&)>& writeData, bool hasData) override;

    TComponent* Owner = nullptr;
    TComponent* Parent = nullptr;
    TReaderError OnError;
    // Decides whether a method name read for an event is valid (default: any name is).
    std::function<void(TReader& reader, const std::string& methodName, bool& error)> OnFindMethod;
    // May change the name a component read from the stream receives.
    std::function<void(TReader& reader, TComponent* component, std::string& name)> OnSetName;
    // May resolve a component reference the root cannot (names with a dot, global roots).
    std::function<TComponent*(const std::string& reference)> OnFindComponent;
    // May give the class a component record is read as, ahead of the registered
    // classes (null: the registered class).
    std::function<const TClassInfo*(const std::string& className)> OnFindClass;

    int64_t Position() const;
    void SetPosition(int64_t pos);

    // Reads "TPF0" and the root into root (null: creates it from its registered class);
    // fixes references and calls Loaded on what was read.
    TComponent* ReadRootComponent(TComponent* root);
    // Reads one component record (component null: created from its class with Owner).
    TComponent* ReadComponent(TComponent* component);
    // Reads the root's child records into owner/parent, calling proc for each.
    void ReadComponents(TComponent* owner, TComponent* parent, const std::function<void(TComponent*)>& proc);
    // Properties, end byte, children, end byte of instance (TComponent::ReadState).
    void ReadData(TComponent* instance);
    void ReadSignature();    // EInvalidImage "Invalid stream format"
    void ReadPrefix(int& flags, int& childPos);
    void ReadProperty(TPersistent* instance);
    // The items of a collection whose vaCollection tag was read.
    void ReadCollection(TCollection* collection);
    void FixupReferences();

    TValueType NextValue();
    TValueType ReadValue();
    void CheckValue(TValueType value);
    bool EndOfList();
    void ReadListBegin() { CheckValue(vaList); }
    void ReadListEnd() { CheckValue(vaNull); }
    void SkipValue();
    int ReadInteger();           // vaInt8/16/32
    int64_t ReadInt64();         // also vaInt64
    bool ReadBoolean();
    char ReadChar();
    std::string ReadString();    // every string kind, as Windows-1252
    std::string ReadIdent();     // identifiers; also False, True, nil, Null
    double ReadFloat();          // extended, double, single, currency, date or integer
    float ReadSingle();
    double ReadDouble();
    Currency ReadCurrency();
    TDateTime ReadDate();
    std::vector<std::string> ReadSet();
    std::vector<uint8_t> ReadBinary();
    Variant ReadVariant();
    std::string ReadStr();       // short string without a tag

    // True when OnError handled the message (the caller then skips and goes on).
    bool Error(const std::string& message);

    static constexpr int kMaxNesting = 256;

private:
    struct Fixup {
        TPersistent* instance;
        const TPropInfo* prop;
        std::string name;
    };
    struct DepthGuard;
    void ReadBuf(void* data, int64_t size);
    void CheckLength(int64_t n);
    void ReadPropValue(TPersistent* instance, const TPropInfo& prop);
    void ReadStrings(TStrings* strings);
    void SkipComponent(bool skipHeader);
    void DiscardFailed(TComponent* failed);
    TComponent* ResolveReference(const std::string& name) const;

    std::string propName_;
    bool propFound_ = false;
    std::vector<Fixup> fixups_;
    std::vector<TComponent*> loaded_;
    int depth_ = 0;
};

// Writes instance as the root of a binary stream and reads one back.
void WriteComponentToStream(TStream& stream, TComponent* instance);
TComponent* ReadComponentFromStream(TStream& stream, TComponent* instance);

// Text form. Both read from the input's position and write at the output's
// position. A malformed input raises EParserError ("%s on line %d") or EReadError.
class EParserError : public Exception { public: using Exception::Exception; };
void ObjectBinaryToText(TStream& input, TStream& output);
void ObjectTextToBinary(TStream& input, TStream& output);
std::string ObjectBinaryToText(const std::string& binary);
std::string ObjectTextToBinary(const std::string& text);
