// reports/VLInformesTransformaZQ7.h: the unit VL.Informes.TransformaZQ7: the
// payroll product's layout converter and its report-conversion hook.
#pragma once

#include <string>

#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorLlegirIfrZQ7.h"
#include "sqldb/ZQ8DefsTipus.h"

class tVLTransformaIFRZQ7 : public tLLTransformaIFRZQ7 {
public:
    static const tVLTransformaIFRZQ7& Payroll();

    bool ConvertListingName(const std::string& oldName, std::string& newName, tLLInforme* report) const override;
    void ConvertFormulaText(const std::string& oldName, const std::string& text, std::string& result,
                            tLLFormula* item) const override;
    void ConvertHintFormula(const std::string& oldName, const std::string& text, std::string& result,
                            const std::string& oldFormula) const override;
    bool RemoveItemAfterConversion(const std::string& oldName, const std::string& oldText) const override;
};

// The data query of a payroll listing by its rule key (VLTRTR ...); raises
// EConvertError for a key without one.
std::string PayrollListingQuery(const std::string& key);

// A letter-template name: its language (1 or 2, 0 when the name is none), the
// base document's name in the default layouts and the name returned.
struct tPayrollTemplateName {
    int Language = 0;
    std::string BaseName;
    std::string ReturnedName;
};
tPayrollTemplateName PayrollTemplateName(const std::string& name);

class tLLDocument;

// Letter templates: the first- and/or second-language rich text of template
// name loaded into the rich-text parts of document (a new one when none is
// given), merge fields renamed to the newer schema; the document is written
// to output. False when there is nothing to load or no merge to load it into.
bool TransformaRTFZQ7aZQ8(const std::string& name, TStream* first, TStream* second, TStream& output,
                          tLLDocument* document);
// The text a merge field of that name shows: its name after the width, one
// blank, cut or padded with "X" to the width.
std::string TemplateFieldDisplayText(const std::string& fieldName);

// The report-conversion hook of the payroll product.
bool TransformPayrollReport(const std::string& product, TStream& input, TMemoryStream& output,
                            const std::string& baseLayout, std::string& name, const tZQ8DefTaules& tables,
                            const std::string& filter);
