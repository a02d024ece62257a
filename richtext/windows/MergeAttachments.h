// richtext/windows/MergeAttachments.h: attachments that are letter templates
// (an entry #7 name #7) merged with the recipient's record into a PDF of
// their own before the message leaves.
#pragma once

#include <string>
#include <vector>

class TDataSet;

// Each entry #7 name #7 whose name (a leading "*" marks a data-server file)
// holds ".RTF" and exists becomes the path of a temporary PDF merged with the
// current record of Data, #2 and the template's name with ".PDF"; the PDFs
// are listed in TemporaryFiles (emptied first) for the caller to delete. An
// entry that could not be converted stays as it was: the sending then names
// it as an attachment that is not there, nothing leaves without it.
void ConvertRtfAttachmentsToPdf(std::vector<std::string>& Attachments, std::vector<std::string>& TemporaryFiles,
                                TDataSet* Data, const std::string& Numero);
