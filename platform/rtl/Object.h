#pragma once
#include <string>

// Root of the class library's objects.
class TObject {
public:
    virtual ~TObject();
    // The dynamic type's name ("TStringList"), taken from the demangled type.
    virtual std::string ClassName() const;
};
