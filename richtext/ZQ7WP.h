// richtext/ZQ7WP.h: the unit ZQ7WP without its window: rich text (RTF) read
// into a tree that writes back byte for byte, merge fields with placeholders of
// their declared width, and page-header blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"

// One token of RTF text or one group. Raw holds the token exactly as read
// (a control word with its parameter and delimiting blank, a run of text, a
// group's opening brace), so that writing the tree gives the bytes read.
struct TRtfNode {
    enum Kind { Group, Word, Symbol, Text };
    Kind Type = Text;
    std::string Raw;
    std::vector<std::unique_ptr<TRtfNode>> Children;   // groups only
    bool Closed = true;                                // groups: the closing brace was read

    // Control words: the name without "\" and the parameter (HasParam false: none).
    std::string WordName() const;
    bool HasParam() const;
    int32_t Param() const;
    // Groups: the first control word (after "\*"), or "" for none.
    std::string Destination() const;
    bool IsIgnorable() const;   // a "{\*\..." group
    void Write(std::string& out) const;
};

// The text of nodes as a reader sees it: escapes decoded, control words and
// ignorable groups left out; "\par" and "\line" give CR LF, "\tab" a tab.
std::string RtfPlainText(const TRtfNode& group);
// Text for a run of RTF: "\", "{", "}" escaped, bytes above 127 as \'hh.
std::string RtfEscape(const std::string& text);

class TRtfDocument {
public:
    TRtfDocument();
    // False when the text is not RTF ("{\rtf" first); the tree is empty then.
    bool Parse(const std::string& text);
    std::string Text() const;
    void Clear();
    bool Empty() const;
    TRtfNode& Root() { return root_; }
    const TRtfNode& Root() const { return root_; }

private:
    TRtfNode root_;   // a group holding the document's top-level group(s)
};

// A merge field: a "\field" group whose instruction is MERGEFIELD name and
// whose result is the placeholder shown while the document is edited.
class TRtfMergeField {
public:
    explicit TRtfMergeField(TRtfNode* field) : field_(field) {}
    std::string Name() const;
    std::string Placeholder() const;
    void SetName(const std::string& name);
    void SetPlaceholder(const std::string& text);
    // The field becomes a hyperlink to Address that shows Caption.
    void MakeHyperlink(const std::string& address, const std::string& caption);
    TRtfNode* Node() const { return field_; }

private:
    TRtfNode* Instruction() const;
    TRtfNode* Result() const;
    TRtfNode* field_;
};

// Every merge field of the tree in document order.
std::vector<TRtfMergeField> RtfMergeFields(TRtfNode& root);

// The placeholder a field's name asks for: width from the first four
// characters; "?" or "??" at the end kept. Raises ERangeError for a width
// below the number of question marks.
std::string MergeFieldPlaceholder(const std::string& name);
// The format text of a load: ",-ignoreunkownfonts" after options, else the option alone.
std::string LoadFormatText(const std::string& formatText);

// Form check boxes (FORMCHECKBOX fields): whether a field's RTF is one,
// whether it is ticked (\\ffres, else its default \\ffdefres), the field
// ticked or not; and the check boxes of a document set in document order
// (those past the end of Ticked stay as they are).
bool IsRtfCheckBox(const std::string& FieldRaw);
bool RtfCheckBoxTicked(const std::string& FieldRaw);
std::string RtfWithCheckBoxTicked(const std::string& FieldRaw, bool Ticked);
void SetRtfCheckBoxes(TRtfDocument& Doc, const std::vector<bool>& Ticked);

// The page-header blocks: the first header group of the document, and the
// header of a range (0 every page, 1 the first page, 2 the pages after it).
bool RtfHasHeader(const TRtfDocument& doc);
// Makes the header of that range a copy of letterhead's body (its fonts and
// colours added to the document's tables).
void SetHeaderFromLetterhead(TRtfDocument& doc, const TRtfDocument& letterhead, int range);

// The page of a document in twips: the default margins stand where the RTF
// text declares none; the document's own margins (-1: none) come before both.
struct TWPPage {
    bool A4 = false;
    int DefaultLeftMargin = 0, DefaultRightMargin = 0, DefaultTopMargin = 0, DefaultBottomMargin = 0;
    int LeftMargin = -1, RightMargin = -1, TopMargin = -1, BottomMargin = -1;
    // A4 with the default margins 397, 397, 567, 850.
    void SetDefaults();
    // The same four margins as the document's own.
    void SetDefaultMarginsAsOwn();
};

// The rich-text control without its window.
class TZQ7WPRichText {
public:
    TRtfDocument Document;
    TWPPage Page;

    // Replace true empties the document first; false inserts the loaded body
    // at the end. Merge fields get their placeholders after a successful load.
    bool LoadFromStream(TStream& stream, const std::string& formatText, bool replace);
    // An absent or empty file gives an empty document and true.
    bool LoadFromFile(const std::string& fileName, bool replace, const std::string& formatText);
    // Always a whole document: groups that a cut text left open are closed.
    void SaveToStream(TStream& stream) const;
    std::string Text() const { return Document.Text(); }
    void Clear() { Document.Clear(); }
    void NormalizeMergeFields();
};
