/*
 * Joins mail merge, message sending and rich text editing by assigning function hooks. On the
 * merge side, a filled-in merge record becomes one correspondence to send, and a closure steps
 * through the recipients, giving one body text per call. On the composer side, the body lives in
 * two halves: the QTextEdit's document and an edit state holding the raw RTF of pictures and
 * tables. Loading and inserting work on both halves and writing back reads both, so they must
 * change together.
 */
#include "apps/zqwin/ComposerMergeHooks.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "correspondence/ZQ7MAILT.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "listing/ListingJobs.h"
#include "platform/rtl/SysUtils.h"
#include "core/ZQ7DLG.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "richtext/windows/ZQ7SPELV.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7RTFCL.h"
#include "richtext/windows/ZQ7RTFHY.h"
#include "richtext/ZQ7WP.h"
#include "richtext/ZQ7WPBorder.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/ui/Metafiles.h"
#include "platform/db/DB.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/windows/ZQ7BUSCA.h"

namespace {

// Builds one correspondence from the merge's current values and the run's settings in D. The
// reason text is tested apart from the result, so a warning appears whenever a reason is given,
// even alongside true.
bool SendMergedMessage(tRTFMerge& M, const TMergeDispatch& D) {
  TCorrespondence c;
  c.Medio = M.Medio;
  c.SourceKind = 1;
  c.TablePrefix = D.TablePrefix;
  c.Number = M.Numero;
  c.Company = M.Empresa;
  c.Person = M.Persona;
  c.Fax = M.Fax;
  c.EMail = M.EMail;
  c.Address = M.Domicilio;
  c.Locality = M.Localidad;
  c.Country = M.Pais;
  c.Subject = M.Asunto;
  c.Body = M.Texto;
  c.LogToCrm = M.GrabarCRM && !D.TablePrefix.empty();
  c.ReadReceipt = M.Medio == 0 && M.ConfirmarLectura;
  c.TipoEnvio = M.TipoEnvio;
  c.Preview = D.Preview;
  // The recipient count goes along in a preview only; a real sending carries 0.
  c.NumEnvios = D.Preview ? D.Recipients : 0;
  c.EnvioSerie = M.EnvioSerie;
  c.NomPDF = D.MessageName;
  c.Attachments = D.Attachments;
  c.IdiomaPortada = M.IdiomaDestino;
  std::string why;
  const bool ok = SendCorrespondence(c, &why);
  if (!why.empty()) {
    // a recipient passed over is said, never dropped in silence
    const std::string text = "No se ha enviado a " + Trim(c.Number + " " + c.Company) + ": " + why;
    std::fprintf(stderr, "zqwin: %s\n", text.c_str());
    ShowMessageBox(text, dkWarning, dbOK, 0, "Aviso");
  }
  return ok;
}

void ComposeMergedPages(tRTFMerge& M) {
  const std::string subject = M.Asunto.empty() ? M.NombreDocumento : M.Asunto;
  // a composer left without sending is no send: the preview stays up
  if (!ComposeListingPages(subject, MailSpoolBaseName())) M.Cancelado = true;
}

// Returns a closure that merges one recipient record per call and gives false, with Text
// untouched, when MergeRecord does. Copies of the closure share one merge object and so advance
// the same run. That object keeps a raw pointer to Recipients, which must outlive the closure.
TBodyMerger BodyMergerOver(const std::string& Body, TDataSet& Recipients, const std::string&) {
  auto m = std::make_shared<tRTFMerge>();
  m->Datos = &Recipients;
  m->Correspondencia = true;
  m->EnvioSerie = true;
  m->Plantilla.Parse(Body);
  m->PlantillaCargada = true;
  m->PrimerRegistro = true;
  // a new run asks its questions afresh
  MergeQuestions.clear();
  MergeAnswers.clear();
  return [m](std::string& Text) {
    if (!m->MergeRecord()) return false;
    m->PrimerRegistro = false;
    ++m->Fusionados;
    Text = m->Documento.Text();
    return true;
  };
}

// Picture groups (and the shapes' picture forms) taken out of Group.
void RemovePictures(TRtfNode& Group) {
  auto& c = Group.Children;
  // A matching group goes with everything inside it, so the recursion below visits only the groups
  // that stay.
  c.erase(std::remove_if(c.begin(), c.end(),
                         [](const std::unique_ptr<TRtfNode>& n) {
                           if (n->Type != TRtfNode::Group) return false;
                           const std::string d = n->Destination();
                           return d == "pict" || d == "shppict" || d == "nonshppict";
                         }),
          c.end());
  for (auto& n : c)
    if (n->Type == TRtfNode::Group) RemovePictures(*n);
}

// The composer's body kept in the document editor's form: its RTF read into
// the editor and written back, pictures and tables as kept RTF shown in the
// text, links as the editor makes them.
class TComposerRichBody : public TComposerBodyDocument {
 public:
  explicit TComposerRichBody(QTextEdit* Edit) : edit_(Edit) {}

  void Load(const std::string& Rtf) override {
    TRtfDocument doc;
    // An empty string fails the prefix test too, so even a blank body has to arrive as RTF.
    // Nothing in the editor has changed yet when this throws.
    if (Rtf.compare(0, 5, "{\\rtf") != 0 || !doc.Parse(Rtf)) throw Exception("the message body is not RTF text");
    if (NoImages) RemovePictures(doc.Root());
    RtfToTextDocument(doc, *edit_->document(), state_);
    // an empty body is one empty paragraph, where typing begins
    if (state_.Islands.empty() && edit_->document()->toPlainText().trimmed().isEmpty()) edit_->document()->clear();
    edit_->moveCursor(QTextCursor::Start);
  }

  std::string Rtf() const override { return TextDocumentToRtf(*edit_->document(), state_); }

  // Puts the picture in twice: as raw RTF in the edit state, for writing back, and as a Qt image
  // in the document, for display. Each failure return comes before either is touched, so a bad
  // file leaves the body as it was.
  bool InsertPicture(const std::string& FileName) override {
    std::ifstream f(FileName, std::ios::binary);
    if (!f) return false;
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    QImage image;
    std::string blip, data;
    if (MetafileKind(bytes) == mkEnhanced) {
      const TMetafileSize size = MetafileSize(bytes);
      if (size.Width <= 0 || size.Height <= 0) return false;
      // This raster serves the display and the size fields; the RTF carries the metafile's own
      // bytes. A new QImage has undefined pixels, hence the fill.
      image = QImage(size.Width, size.Height, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter p(&image);
      DrawMetafile(p, QRectF(0, 0, size.Width, size.Height), bytes);
      blip = "\\emfblip";
      data = bytes;
    } else {
      if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        return false;
      // JPEG data begins with FF D8; such files are embedded byte for byte, which avoids
      // compressing them again.
      const bool jpeg = bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                        static_cast<unsigned char>(bytes[1]) == 0xD8;
      if (jpeg) {
        blip = "\\jpegblip";
        data = bytes;
      } else {
        // bitmaps and the rest travel as PNG, which every reader knows
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG")) return false;
        blip = "\\pngblip";
        data = png.toStdString();
      }
    }
    // shown at its size on a screen of 96 dots an inch, narrowed to the body
    int w = image.width(), h = image.height();
    // Leaves 24 pixels beside the picture, with a floor of 64 for a very narrow window. A 624
    // pixel viewport gives a room of 600, so a 1200 by 900 picture becomes 600 by 450. Multiplying
    // before dividing keeps the integer ratio from collapsing to 0.
    const int room = std::max(64, edit_->viewport()->width() - 24);
    if (w > room) {
      h = std::max(1, h * room / w);
      w = room;
    }
    static const char digits[] = "0123456789abcdef";
    // The picw and pich fields keep the image's full pixel size, while the goal fields give the
    // shown size in twips: 1440 an inch over 96 dots makes 15 per pixel, so 600 pixels give 9000.
    std::string raw = "{\\pict" + blip + "\\picw" + IntToStr(image.width()) + "\\pich" + IntToStr(image.height()) +
                      "\\picwgoal" + IntToStr(w * 15) + "\\pichgoal" + IntToStr(h * 15) + "\r\n";
    raw.reserve(raw.size() + data.size() * 2 + data.size() / 64 + 4);
    for (size_t i = 0; i < data.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(data[i]);
      raw += digits[c >> 4];
      raw += digits[c & 15];
      if (i % 64 == 63) raw += "\r\n";
    }
    raw += "}";
    state_.Islands.push_back({raw, true, false, false});
    // The island is stored first, so the list's size is its 1-based number: the first island gets
    // the name composer-picture-1 and property 1, which ties the image to its raw RTF.
    const QString name = "composer-picture-" + QString::number(state_.Islands.size());
    edit_->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat picture;
    picture.setName(name);
    picture.setWidth(w);
    picture.setHeight(h);
    picture.setProperty(RtfIslandProperty, static_cast<int>(state_.Islands.size()));
    QTextCursor c = edit_->textCursor();
    c.insertImage(picture);
    edit_->setTextCursor(c);
    return true;
  }

  void InsertTable() override {
    int rows = 2, columns = 2;
    if (!AskTableSize(edit_->window(), rows, columns)) return;
    // the table spans the body's text
    const int width = std::clamp(edit_->viewport()->width() * 15, 1440, 10800);
    QTextCursor c = edit_->textCursor();
    c.clearSelection();
    InsertRtfTable(c, state_, NewRtfTable(rows, columns, width));
    edit_->setTextCursor(c);
    TZQ7WPParagraphBorderDlg borders;
    borders.EditBox = edit_;
    borders.State = &state_;
    borders.Execute();
  }

  void Hyperlink(const std::string& Caption) override {
    TZQ7RTFHYF dialog(edit_->window());
    dialog.Editor = edit_;
    dialog.State = &state_;
    dialog.Caption = Caption;
    dialog.setWindowIcon(edit_->window()->windowIcon());
    dialog.Execute();
  }

 private:
  QTextEdit* edit_;
  TRtfEditState state_;
};

}  // namespace

void InstallComposerMergeHooks() {
  MergeSendCorrespondence = SendMergedMessage;
  MergeComposeMessageTo = ComposeMergedPages;
  ComposerBodyMerge = BodyMergerOver;
}

void InstallComposerWindowHooks() {
  // Slot i of the lookup matches table i, and a null table leaves its slot empty. The lookup gets
  // raw pointers, so the sources vector keeps the data sources alive until the window has
  // answered. Kind is written back whatever the answer.
  ComposerRecipientLookup = [](std::vector<TZQ7Taula*>& Tables, int& Kind, bool ByName, const std::string& Start) {
    TBuscar lookup;
    std::vector<std::unique_ptr<TDataSource>> sources;
    for (size_t i = 0; i < 4 && i < Tables.size(); ++i) {
      if (!Tables[i]) continue;
      auto s = std::make_unique<TDataSource>(nullptr);
      s->SetDataSet(Tables[i]);
      lookup.DataSources[i] = s.get();
      sources.push_back(std::move(s));
    }
    lookup.RequestedSource = static_cast<uint8_t>(Kind);
    lookup.CurrentSource = static_cast<uint8_t>(Kind);
    lookup.InitialSearchText = Start;
    lookup.InitialColumn = ByName ? 1 : 0;
    const int answer = ShowCodeLookup(lookup);
    Kind = lookup.CurrentSource;
    std::fprintf(stderr, "zqwin: recipient lookup answered %d\n", answer);
    return answer == 1;
  };
  ComposerBodyDocument = [](QTextEdit* Body) -> std::unique_ptr<TComposerBodyDocument> {
    return std::make_unique<TComposerRichBody>(Body);
  };
  ComposerSpellingCheck = [](QTextEdit* Body) {
    // the body takes part in spelling like the document editor does
    static std::unique_ptr<TEditorSpelling> spelling;
    static QTextEdit* of = nullptr;
    // Repeated checks of one body share a checker; asking for another body builds a new one in its
    // place.
    if (of != Body) {
      spelling = std::make_unique<TEditorSpelling>(Body);
      of = Body;
      QObject::connect(Body, &QObject::destroyed, [] {
        spelling.release();
        of = nullptr;
      });
    }
    SendSpellingMessage(WM_ZQ_SPELLING, -3);
  };
}
