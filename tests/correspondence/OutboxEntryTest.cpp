// Entries appended to the outbox for written spool files, and what the
// immediate sending leaves of them, read back by Perl's XBase.
#include "correspondence/OutboxEntry.h"
#include "tests/correspondence/SpoolFixture.h"

namespace {

class OutboxEntryTest : public SpoolFixture {
 protected:
  TOutboxEntry Email(const std::string& File) {
    TOutboxEntry e;
    e.Medio = 0;
    e.EMail = "*pere@vila.cat";
    e.TipoEnvio = "B";
    e.Persona = "Pere Vila";
    e.Empresa = "Vila i Fills";
    e.Asunto = "Comanda 7";
    e.Origen = "berta@roca.cat";
    e.ConfirmarLectura = true;
    e.FechaHora = EncodeDateTime(2026, 12, 16, 9, 5, 0, 0);
    e.SpoolFile = File;
    e.UserLetter = 'B';
    e.SendingCompany = "Fruites Roca SL";
    e.SendingUserName = "BERTA";
    return e;
  }
};

}  // namespace

TEST_F(OutboxEntryTest, CrosscheckEntriesAndOutcomesReadByPerlXBase) {
  REQUIRE_PERL_XBASE();
  TZQ7Taula* t = Outbox();
  ASSERT_TRUE(t->Active());
  // sent at once (no shared outbox), the "*" dropped, the read confirmation asked
  AppendOutboxEntry(*t, Email("FX_00A1.TMP"), now_);
  // a fax to a shared outbox, deferred to 20:15, its number as digits and commas
  TOutboxEntry fax = Email("fx_00a2.tmp");
  fax.Medio = 1;
  fax.Fax = "93 555,12-34";
  fax.SharedOutbox = true;
  fax.EnvioSerie = true;
  fax.FicheroMayusculas = true;
  AppendOutboxEntry(*t, fax, now_);
  // a serial run's entry whose sending failed stays as an error
  AppendOutboxEntry(*t, Email("FX_00A3.TMP"), now_);
  WriteOutboxOutcome(*t, 'O', false, folder_);
  // an interactive failure takes the entry and its spool file away
  std::ofstream(Native("FX_00A4.TMP")) << "ZADERIZE2.0";
  AppendOutboxEntry(*t, Email("FX_00A4.TMP"), now_);
  WriteOutboxOutcome(*t, 'O', true, folder_);
  t->Close();
  EXPECT_NE(access(Native("FX_00A4.TMP").c_str(), F_OK), 0) << "the spool file of a removed entry stayed";
  const std::vector<std::string> lines = ReadWithPerl("TQSPOOL2", false);
  ASSERT_EQ(lines.size(), 5u);
  const std::string tail = "|Fruites Roca SL|B|BERTA|Pere Vila|";
  EXPECT_EQ(lines[1], "S|202612161030|0|3|fx_00a1.tmp" + tail + "pere@vila.cat|Vila i Fills|berta@roca.cat|Comanda 7|16/12/26|09:05|E|");
  EXPECT_EQ(lines[2], "A|202612162015|1|3|FX_00A2.TMP" + tail + "93555,1234|Vila i Fills|berta@roca.cat|Comanda 7|16/12/26|09:05||");
  EXPECT_EQ(lines[3], "O|202612161030|0|3|fx_00a3.tmp" + tail + "pere@vila.cat|Vila i Fills|berta@roca.cat|Comanda 7|16/12/26|09:05|E|");
  EXPECT_EQ(lines[4], "*S|202612161030|0|3|fx_00a4.tmp" + tail + "pere@vila.cat|Vila i Fills|berta@roca.cat|Comanda 7|16/12/26|09:05|E|");
}
