// listing/IFRRecords.cpp
#include "listing/IFRRecords.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

// NextValue only looks at the type, and the read that follows consumes it. Each branch must use up
// the whole value, or the next property name would be read from the wrong place.
tStoredValue ReadStoredValue(TReader& r) {
    tStoredValue v;
    v.Type = r.NextValue();
    switch (v.Type) {
        case vaList:
            r.ReadListBegin();
            while (!r.EndOfList()) {
                TValueType t = r.NextValue();
                if (t == vaString || t == vaLString || t == vaWString || t == vaUTF8String)
                    v.Items.push_back(r.ReadString());
                else
                    r.SkipValue();
            }
            r.ReadListEnd();
            break;
        case vaInt8: case vaInt16: case vaInt32: case vaInt64:
            v.Int = r.ReadInt64();
            // Numbers fill both Int and Float, so either getter can answer whichever way the value
            // was stored.
            v.Float = double(v.Int);
            break;
        case vaExtended: case vaSingle: case vaCurrency: case vaDate: case vaDouble:
            v.Float = r.ReadFloat();
            // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
            v.Int = int64_t(v.Float);
            break;
        case vaString: case vaLString: case vaWString: case vaUTF8String:
            v.Text = r.ReadString();
            break;
        case vaIdent: case vaFalse: case vaTrue: case vaNil: case vaNull:
            v.Text = r.ReadIdent();
            break;
        case vaSet:
            v.Items = r.ReadSet();
            break;
        case vaBinary:
            v.Bytes = r.ReadBinary();
            break;
        default:
            r.SkipValue();
            break;
    }
    return v;
}

void ReadStoredComponent(TReader& r, tStoredComponent& c, int depth, int MaxDepth,
                         const std::function<void(const std::string&)>& CheckClass) {
    // Tested before anything is read, so a deeply nested stream fails here instead of exhausting
    // the call stack.
    if (depth > MaxDepth) throw EReadError("Stream nested too deeply");
    int flags = 0, pos = 0;
    r.ReadPrefix(flags, pos);
    c.ClassName = r.ReadStr();
    c.Name = r.ReadStr();
    // Runs before the properties and children are read, so a check that throws stops the load
    // early.
    if (CheckClass) CheckClass(c.ClassName);
    while (!r.EndOfList()) {
        // Read in its own statement because the order in which call arguments are evaluated is not
        // fixed, and the name comes before its value.
        std::string name = r.ReadStr();
        c.Props.emplace_back(name, ReadStoredValue(r));
    }
    r.ReadListEnd();
    while (!r.EndOfList()) {
        c.Children.push_back(std::make_unique<tStoredComponent>());
        ReadStoredComponent(r, *c.Children.back(), depth + 1, MaxDepth, CheckClass);
    }
    r.ReadListEnd();
}

// Names match without regard to case and the first match wins. The pointer goes into Props, so it
// lasts only until Props changes.
const tStoredValue* tStoredComponent::Find(const std::string& prop) const {
    for (auto& p : Props)
        if (SameText(p.first, prop)) return &p.second;
    return nullptr;
}

// A stored float answers with its whole part; text, identifiers and lists give def.
int64_t tStoredComponent::Int(const std::string& prop, int64_t def) const {
    auto* v = Find(prop);
    if (!v) return def;
    switch (v->Type) {
        case vaInt8: case vaInt16: case vaInt32: case vaInt64:
        case vaExtended: case vaSingle: case vaCurrency: case vaDate: case vaDouble: return v->Int;
        default: return def;
    }
}

// Here def covers only a missing property; the stored type is not checked.
double tStoredComponent::Float(const std::string& prop, double def) const {
    auto* v = Find(prop);
    return v ? v->Float : def;
}

// Numbers are not taken as booleans and give def.
bool tStoredComponent::Bool(const std::string& prop, bool def) const {
    auto* v = Find(prop);
    if (!v) return def;
    if (v->Type == vaTrue) return true;
    if (v->Type == vaFalse) return false;
    if (v->Type == vaIdent) return SameText(v->Text, "True");
    return def;
}

std::string tStoredComponent::Text(const std::string& prop, const std::string& def) const {
    auto* v = Find(prop);
    return v ? v->Text : def;
}

std::vector<std::string> tStoredComponent::Lines(const std::string& prop) const {
    auto* v = Find(prop + ".Strings");   // a text list is stored through its Strings
    if (!v) v = Find(prop);
    return v ? v->Items : std::vector<std::string>{};
}

int tStoredComponent::Color(const std::string& prop, int def) const {
    auto* v = Find(prop);
    if (!v) return def;
    if (v->Type == vaIdent) {
        // An unknown colour name gives def, while a value that is not an identifier is taken from
        // Int.
        int c = def;
        return IdentToColor(v->Text, c) ? c : def;
    }
    return int(v->Int);
}
