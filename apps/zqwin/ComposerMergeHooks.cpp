#include "apps/zqwin/ComposerMergeHooks.h"

#include <QTextEdit>

#include <cstdio>
#include <memory>

#include "correspondence/ZQ7MAILT.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "listing/ListingJobs.h"
#include "platform/rtl/SysUtils.h"
#include "core/ZQ7DLG.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "richtext/windows/ZQ7SPELV.h"
#include "platform/db/DB.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/windows/ZQ7BUSCA.h"

namespace {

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

}  // namespace

void InstallComposerMergeHooks() {
  MergeSendCorrespondence = SendMergedMessage;
  MergeComposeMessageTo = ComposeMergedPages;
  ComposerBodyMerge = BodyMergerOver;
}

void InstallComposerWindowHooks() {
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
  ComposerSpellingCheck = [](QTextEdit* Body) {
    // the body takes part in spelling like the document editor does
    static std::unique_ptr<TEditorSpelling> spelling;
    static QTextEdit* of = nullptr;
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
