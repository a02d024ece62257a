// listing/IFRRecords.h: component records of IFR streams read without a
// class to read them into: each property kept by name with its value, and
// the records nested in it. The listing keeps the records it does not model
// this way, and the report conversion reads whole older layouts with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/ComponentStreams.h"

// One stored property of a component record, as read.
struct tStoredValue {
    TValueType Type = vaNull;
    int64_t Int = 0;
    double Float = 0;
    std::string Text;                 // strings and identifiers (False, True included)
    std::vector<std::string> Items;   // string lists and sets
    std::vector<uint8_t> Bytes;       // binary properties
};

// One component record: the class the stream names, its stored
// properties in stream order ("Font.Name" and the like as written) and the
// components nested in its record.
struct tStoredComponent {
    std::string ClassName;
    std::string Name;
    std::vector<std::pair<std::string, tStoredValue>> Props;
    std::vector<std::unique_ptr<tStoredComponent>> Children;

    const tStoredValue* Find(const std::string& prop) const;   // case-insensitive
    int64_t Int(const std::string& prop, int64_t def) const;
    double Float(const std::string& prop, double def) const;
    bool Bool(const std::string& prop, bool def) const;
    // Strings and identifiers.
    std::string Text(const std::string& prop, const std::string& def = "") const;
    // String-list lines (empty when absent).
    std::vector<std::string> Lines(const std::string& prop) const;
    // A colour: an integer or a colour name (clRed); def when absent.
    int Color(const std::string& prop, int def) const;
};

// Reads one value (any type tag) into a stored value.
tStoredValue ReadStoredValue(TReader& r);
// Reads one component record (prefix, class, name, properties, children)
// into c. CheckClass, when given, is called with each class name read and
// raises for a class it refuses. Deeper than MaxDepth is a read error.
void ReadStoredComponent(TReader& r, tStoredComponent& c, int depth, int MaxDepth,
                         const std::function<void(const std::string& className)>& CheckClass = nullptr);
