#pragma once
#include <string>

// Root of the class library's objects.
class TObject {
public:
    virtual ~TObject();
    // The dynamic type's name without namespaces ("TStringList").
    virtual std::string ClassName() const;
};
