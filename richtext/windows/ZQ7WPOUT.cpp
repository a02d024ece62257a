#include "richtext/windows/ZQ7WPOUT.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>
#include <memory>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace {
// The header group's own text (the tree's reader leaves headers out of the body's).
std::string HeaderText(const TRtfNode& header) {
    std::string out;
    for (const auto& c : header.Children) {
        if (c->Type == TRtfNode::Group) out += RtfPlainText(*c);
        else if (c->Type == TRtfNode::Text) {
            for (char ch : c->Raw)
                if (ch != '\r' && ch != '\n') out += ch;
        } else if (c->Type == TRtfNode::Word && (c->WordName() == "par" || c->WordName() == "line")) {
            out += "\r\n";
        }
    }
    return out;
}
}  // namespace

TWPPageLayout DocumentPageLayout(const TRtfDocument& rtf) {
    TWPPageLayout page;
    const auto& roots = rtf.Root().Children;
    if (roots.empty()) return page;
    for (const auto& n : roots[0]->Children) {
        if (n->Type == TRtfNode::Group) {
            const std::string d = n->Destination();
            if (page.Header.empty() && (d == "header" || d == "headerf" || d == "headerl" || d == "headerr"))
                page.Header = Trim(HeaderText(*n));
            continue;
        }
        if (n->Type != TRtfNode::Word || !n->HasParam()) continue;
        const std::string w = n->WordName();
        const int v = n->Param();
        if (w == "paperw") page.PaperWidth = v;
        else if (w == "paperh") page.PaperHeight = v;
        else if (w == "margl") page.Left = v;
        else if (w == "margr") page.Right = v;
        else if (w == "margt") page.Top = v;
        else if (w == "margb") page.Bottom = v;
    }
    return page;
}

bool WriteDocumentPdf(const QTextDocument& Body, const TWPPageLayout& Page, const std::string& PdfPath,
                      std::string* Error) {
    const QString aside = QString::fromStdString(PdfPath + ".~nw");
    // 1 twip = 1/20 point.
    const QPageSize size(QSizeF(Page.PaperWidth / 20.0, Page.PaperHeight / 20.0), QPageSize::Point);
    // The letterhead takes the top margin's space; the body starts below it.
    const QMarginsF margins(Page.Left / 20.0, Page.Top / 20.0, Page.Right / 20.0, Page.Bottom / 20.0);
    bool ok = true;
    {
        QPdfWriter pdf(aside);
        pdf.setResolution(72);
        pdf.setCreator("VELMORA");
        ok = pdf.setPageLayout(QPageLayout(size, QPageLayout::Portrait, margins, QPageLayout::Point));
        std::unique_ptr<QTextDocument> doc(Body.clone());
        const QRectF area = pdf.pageLayout().paintRect(QPageLayout::Point);
        doc->setDocumentMargin(0);
        doc->setPageSize(area.size());
        QPainter p;
        ok = ok && p.begin(&pdf);
        if (ok) {
            const int pages = doc->pageCount();
            for (int i = 0; i < pages; ++i) {
                if (i > 0) pdf.newPage();
                if (!Page.Header.empty()) {
                    // The letterhead above the body, within the top margin.
                    QFont f = p.font();
                    f.setPointSizeF(11);
                    p.setFont(f);
                    p.drawText(QRectF(0, -Page.Top / 20.0 + 18, area.width(), Page.Top / 20.0 - 18),
                               Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(AnsiToUtf8(Page.Header)));
                }
                p.save();
                p.translate(0, -i * area.height());
                const QRectF clip(0, i * area.height(), area.width(), area.height());
                doc->drawContents(&p, clip);
                p.restore();
            }
            ok = p.end();
        }
    }
    if (ok) {
        ok = std::rename(aside.toStdString().c_str(), PdfPath.c_str()) == 0;
    }
    if (!ok) {
        QFile::remove(aside);
        if (Error) *Error = "No se ha podido escribir el PDF " + PdfPath;
    }
    return ok;
}
