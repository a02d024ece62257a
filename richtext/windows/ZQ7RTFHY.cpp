/*
 * Edits and follows hyperlinks in a rich text document. The dialog finds the link at the editor's
 * cursor, offers its target for editing, and writes the answer to one of three places: the kept
 * RTF of an island, the anchor format of existing text, or newly formatted link text. Editor must
 * be set before Execute; State matters only for links held in islands. The free functions work on
 * a field's raw RTF, using the quoted text after HYPERLINK as the target.
 */
#include "richtext/windows/ZQ7RTFHY.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cctype>

#include "core/ZQ7DLG.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "richtext/DocumentLinks.h"
#include "richtext/ZQ7WP.h"

namespace {
QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }

// The place of the quoted target after HYPERLINK, or npos.
bool TargetSpan(const std::string& raw, size_t& from, size_t& to) {
    const size_t h = raw.find("HYPERLINK");
    if (h == std::string::npos) return false;
    from = raw.find('"', h);
    if (from == std::string::npos) return false;
    ++from;
    to = raw.find('"', from);
    return to != std::string::npos;
}
}  // namespace

std::string HyperlinkTarget(const std::string& FieldRaw) {
    size_t a = 0, b = 0;
    // An empty pair of quotes gives the same empty string as a field without a target, so callers
    // treat both as no link.
    return TargetSpan(FieldRaw, a, b) ? FieldRaw.substr(a, b - a) : std::string();
}

std::string WithHyperlinkTarget(const std::string& FieldRaw, const std::string& Target) {
    size_t a = 0, b = 0;
    if (!TargetSpan(FieldRaw, a, b)) return FieldRaw;
    // Both quotes survive, because a lies just after the first and b on the second. The target is
    // escaped since it becomes part of raw RTF.
    return FieldRaw.substr(0, a) + RtfEscape(Target) + FieldRaw.substr(b);
}

TZQ7RTFHYF::TZQ7RTFHYF(QWidget* parent) : QDialog(parent) {
    setObjectName("ZQ7RTFHYF");
    setWindowTitle(Q(" Dise\xF1o del Texto"));
    auto* v = new QVBoxLayout(this);
    auto* title = new QLabel(Q("Crear/Modificar Hyperlink"), this);
    title->setObjectName("Titol");
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    v->addWidget(title);
    auto* example = new QLabel(Q("Ejemplos:  http://www.korvaxa.es     mailto:info@korvaxa.es"), this);
    example->setObjectName("LabelLink");
    v->addWidget(example);
    link_ = new QLineEdit(this);
    link_->setObjectName("Link");
    link_->setMinimumWidth(420);
    v->addWidget(link_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(Q("Aceptar"), this);
    ok->setObjectName("BotoAceptar");
    ok->setDefault(true);
    auto* cancel = new QPushButton(Q("Cancelar"), this);
    cancel->setObjectName("BotoCancelar");
    row->addWidget(ok);
    row->addWidget(cancel);
    v->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TZQ7RTFHYF::Execute() {
    if (!Editor) return false;
    if (!Caption.empty()) setWindowTitle(Q(Caption));
    QTextCursor c = Editor->textCursor();
    // The character at the cursor: the one after it, or before it at a link's end.
    QTextCursor probe(c);
    if (!probe.hasSelection()) {
        // charFormat() describes the character before the cursor's position, so stepping over the
        // next character makes that character's format readable.
        probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        if (!probe.charFormat().isAnchor() && probe.charFormat().property(RtfIslandProperty).toInt() == 0) {
            probe = c;
            probe.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        }
    }
    const QTextCharFormat at = probe.charFormat();
    // Text outside an island has no such property and reads as 0. Ids count from 1, so id 3 is
    // Islands[2].
    const int island = at.property(RtfIslandProperty).toInt();
    std::string islandTarget;
    if (State && island > 0 && size_t(island) <= State->Islands.size())
        islandTarget = HyperlinkTarget(State->Islands[size_t(island - 1)].Raw);
    // A target in the kept RTF wins over the anchor's own address, and the same order decides
    // below where the new target is written.
    if (!islandTarget.empty()) link_->setText(Q(islandTarget));
    else if (at.isAnchor()) link_->setText(at.anchorHref());
    else link_->clear();
    // Nothing in the document has changed up to here, so a cancel leaves it as it was. A blank
    // target counts as a cancel too; this dialog does not remove links.
    if (exec() != QDialog::Accepted) return false;
    const QString target = link_->text().trimmed();
    if (target.isEmpty()) return false;
    if (!islandTarget.empty()) {
        auto& raw = State->Islands[size_t(island - 1)].Raw;
        raw = WithHyperlinkTarget(raw, Utf8ToAnsi(target.toStdString()));
        // The kept RTF lies outside the QTextDocument, which cannot notice the change, so the
        // modified flag is set by hand.
        Editor->document()->setModified(true);
        return true;
    }
    if (at.isAnchor()) {
        // The whole run of the link gets the new target.
        const QString old = at.anchorHref();
        QTextCursor run(Editor->document());
        for (QTextBlock b = Editor->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fr = it.fragment();
                if (!fr.charFormat().isAnchor() || fr.charFormat().anchorHref() != old) continue;
                // A run at position 10 with length 5 is taken for probe positions 9 to 15. The
                // same address elsewhere in the document keeps its old target.
                if (probe.position() < fr.position() - 1 || probe.position() > fr.position() + fr.length()) continue;
                run.setPosition(fr.position());
                run.setPosition(fr.position() + fr.length(), QTextCursor::KeepAnchor);
                // Only the address is in this format, so the merge leaves font, colour and
                // underline of the run alone.
                QTextCharFormat nf;
                nf.setAnchorHref(target);
                run.mergeCharFormat(nf);
            }
        return true;
    }
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(target);
    link.setForeground(Qt::blue);
    link.setFontUnderline(true);
    if (c.hasSelection()) {
        c.mergeCharFormat(link);
    } else {
        // Starting from the format at the cursor keeps the surrounding font and size; the link's
        // properties are laid over it.
        QTextCharFormat f = c.charFormat();
        f.merge(link);
        c.insertText(target, f);
    }
    // textCursor() returned a copy, so the editor's own cursor follows only when c is handed back.
    Editor->setTextCursor(c);
    return true;
}

void OpenDocumentLink(const std::string& Target, QWidget* Parent) {
    (void)Parent;
    const std::string t = Trim(Target);
    // The lower-case copy serves only the comparisons; what is opened or shown comes from t, with
    // its letter case kept.
    const std::string lower = LowerCase(t);
    const size_t mail = lower.find("mailto:");
    if (mail != std::string::npos) {
        if (!RtfMailtoLinkHandler) {
            ShowMessageBox("El redactor de correo no est\xE1 disponible en este programa.", dkInformation, dbOK, 0,
                           "Documento");
            return;
        }
        // The seven characters of "mailto:" and whatever stands before them are cut off, so
        // "mailto:ana" passes on "ana".
        RtfMailtoLinkHandler(t.substr(mail + 7));
        return;
    }
    // Only a web address goes to the browser: a document's link must not
    // start programs or open the user's files.
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
        // startDetached reports only that the program was started, so a page that fails to load
        // later brings no message here.
        const bool opened = RtfWebLinkOpener ? RtfWebLinkOpener(t)
                                             : QProcess::startDetached("xdg-open", {QString::fromUtf8(AnsiToUtf8(t))});
        if (!opened)
            ShowMessageBox("No se ha podido abrir " + t + " en el navegador.", dkWarning, dbOK, 0, "Documento");
        return;
    }
    ShowMessageBox("El enlace " + t + " no es una direcci\xF3n web ni de correo y no se abre.", dkWarning, dbOK, 0,
                   "Documento");
}

bool IsCheckBoxField(const std::string& FieldRaw) { return IsRtfCheckBox(FieldRaw); }
bool CheckBoxTicked(const std::string& FieldRaw) { return RtfCheckBoxTicked(FieldRaw); }
std::string WithCheckBoxTicked(const std::string& FieldRaw, bool Ticked) {
    return RtfWithCheckBoxTicked(FieldRaw, Ticked);
}
