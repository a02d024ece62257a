// richtext/ZQ7WPFields.h: what the editor's merge-field button inserts for
// the text the field picker gives back, and the RTF of such a field.
#pragma once

#include <string>

struct TPickedMergeField {
    std::string Name;       // the field's name ("0012NOMBRE", "0010NOMBRE?")
    std::string Contents;   // the text the field holds
    std::string Shown;      // the text shown inside the field while editing
    bool Block = false;     // a "#...#" block: on a paragraph of its own
    bool Question = false;  // asked when the document is merged
    bool Empty() const { return Name.empty(); }
};

// The field for a picker's text: "#BLOQUE#" a block named by its length,
// "#NAME,WIDTH#" a field of that width, else four characters of width, the
// name and up to two leading "?" (question marks). Empty for nothing to
// insert. Spaces instead of the shown text for the program VASTILON.
TPickedMergeField MergeFieldOfPickedText(const std::string& Text, bool Vastilon = false);

// The RTF group of a merge field showing Shown.
std::string MergeFieldRtf(const std::string& Name, const std::string& Shown);
